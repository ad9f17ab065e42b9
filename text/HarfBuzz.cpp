// The one file that includes HarfBuzz. Every HarfBuzz object is held by a
// holder that destroys it, so a failure on the way leaks nothing.
#include "text/HarfBuzz.h"

#include <hb.h>
#include <hb-ot.h>
#include <hb-subset.h>


namespace tessaro::text {

namespace {

// Longest name record read; PostScript names are at most 63 bytes and
// family names rarely a line.
constexpr unsigned kMaxNameBytes = 256;

// Makes a HarfBuzz destroy function, fixed at compile time, the deleter of a unique_ptr. The
// deleter has no state, and unique_ptr does not call it for null.
template <typename T, void (*destroy)(T*)>
struct Destroy {
    void operator()(T* p) const noexcept { destroy(p); }
};
using BlobPtr = std::unique_ptr<hb_blob_t, Destroy<hb_blob_t, hb_blob_destroy>>;
using FacePtr = std::unique_ptr<hb_face_t, Destroy<hb_face_t, hb_face_destroy>>;
using FontPtr = std::unique_ptr<hb_font_t, Destroy<hb_font_t, hb_font_destroy>>;
using BufferPtr = std::unique_ptr<hb_buffer_t, Destroy<hb_buffer_t, hb_buffer_destroy>>;
using InputPtr = std::unique_ptr<hb_subset_input_t, Destroy<hb_subset_input_t, hb_subset_input_destroy>>;
using PlanPtr = std::unique_ptr<hb_subset_plan_t, Destroy<hb_subset_plan_t, hb_subset_plan_destroy>>;

BlobPtr blobOf(std::string_view bytes)
{
    // HarfBuzz counts bytes in 32 bits; CFont refuses larger files first.
    return BlobPtr(hb_blob_create(bytes.data(), static_cast<unsigned>(bytes.size()), HB_MEMORY_MODE_READONLY,
                                  nullptr, nullptr));
}

// Tables a shaped text no longer needs in an embedded font: layout and
// justification, vertical metrics, colour and bitmap glyphs, device metrics
// and signatures (which a subset breaks anyway).
constexpr uint32_t kDroppedTables[] = {
    makeTag('G', 'S', 'U', 'B'), makeTag('G', 'P', 'O', 'S'), makeTag('G', 'D', 'E', 'F'),
    makeTag('B', 'A', 'S', 'E'), makeTag('J', 'S', 'T', 'F'), makeTag('M', 'A', 'T', 'H'),
    makeTag('k', 'e', 'r', 'n'), makeTag('v', 'h', 'e', 'a'), makeTag('v', 'm', 't', 'x'),
    makeTag('V', 'O', 'R', 'G'), makeTag('C', 'O', 'L', 'R'), makeTag('C', 'P', 'A', 'L'),
    makeTag('S', 'V', 'G', ' '), makeTag('s', 'b', 'i', 'x'), makeTag('C', 'B', 'D', 'T'),
    makeTag('C', 'B', 'L', 'C'), makeTag('E', 'B', 'D', 'T'), makeTag('E', 'B', 'L', 'C'),
    makeTag('E', 'B', 'S', 'C'), makeTag('h', 'd', 'm', 'x'), makeTag('V', 'D', 'M', 'X'),
    makeTag('L', 'T', 'S', 'H'), makeTag('D', 'S', 'I', 'G'),
};

} // namespace

// Members are destroyed from the last up, so the font goes before its face and the face before its
// blob. bytes stays here because table() checks against it that a table lies in the borrowed file.
struct CHbFace::Handles {
    std::string_view bytes;
    BlobPtr blob;
    FacePtr face;
    FontPtr font;
};

// hb_script_t is turned into its ISO 15924 tag so that the result compares with kScriptCommon and
// the other makeTag values.
uint32_t scriptOf(char32_t c) noexcept
{
    const hb_script_t script = hb_unicode_script(hb_unicode_funcs_get_default(), c);
    return hb_script_to_iso15924_tag(script);
}

unsigned CHbFace::faceCount(std::string_view bytes)
{
    const BlobPtr blob = blobOf(bytes);
    return blob ? hb_face_count(blob.get()) : 0;
}

// HarfBuzz's create functions hand back a shared empty object on failure, not null, so each step
// is judged by what the object holds. An index past the last face ends in a null result the same
// way.
std::unique_ptr<CHbFace> CHbFace::load(std::string_view bytes, unsigned index)
{
    auto handles = std::make_unique<Handles>();
    handles->bytes = bytes;
    handles->blob = blobOf(bytes);
    handles->face = FacePtr(hb_face_create(handles->blob.get(), index));
    const BlobPtr head(hb_face_reference_table(handles->face.get(), HB_TAG('h', 'e', 'a', 'd')));
    // A face without glyphs or a 'head' table is HarfBuzz's empty face: no font there.
    if (hb_face_get_glyph_count(handles->face.get()) == 0 || hb_blob_get_length(head.get()) == 0) return nullptr;
    // A new hb_font_t takes the face's units per em as its scale, which is why advances, offsets
    // and vertical metrics come out in font units with no conversion.
    handles->font = FontPtr(hb_font_create(handles->face.get()));
    // The empty font that a failed creation gives belongs to another face, and this comparison
    // finds it.
    if (hb_font_get_face(handles->font.get()) != handles->face.get()) return nullptr;
    return std::make_unique<CHbFace>(Token{}, std::move(handles));
}

// Takes over handles that load has already checked. It is public because std::make_unique has to
// call it.
CHbFace::CHbFace(Token, std::unique_ptr<Handles> handles) noexcept : m_handles(std::move(handles)) {}
// Defaulted here and not in the header, since destroying the unique_ptr needs the full definition
// of Handles.
CHbFace::~CHbFace() = default;

unsigned CHbFace::glyphCount() const noexcept { return hb_face_get_glyph_count(m_handles->face.get()); }
unsigned CHbFace::unitsPerEm() const noexcept { return hb_face_get_upem(m_handles->face.get()); }

std::string_view CHbFace::table(uint32_t tag) const
{
    // The blob is released on return; the view stays good because it points into the borrowed
    // bytes and not into memory the blob owns.
    const BlobPtr blob(hb_face_reference_table(m_handles->face.get(), tag));
    unsigned length = 0;
    const char* data = hb_blob_get_data(blob.get(), &length);
    // A face read from a file's bytes hands out stretches of them; anything
    // else would die with its blob here, so it counts as no table.
    const std::string_view whole = m_handles->bytes;
    // The length is compared first so that the subtraction cannot wrap. In a file of 1000 bytes a
    // table of 100 bytes passes at offset 900 (900 > 900 is false) and is refused at 901.
    if (!data || length == 0 || data < whole.data() || length > whole.size() ||
        static_cast<size_t>(data - whole.data()) > whole.size() - length) {
        return {};
    }
    return {data, length};
}

bool CHbFace::nominalGlyph(char32_t c, uint32_t& glyph) const noexcept
{
    // A local takes the answer, so the caller's glyph is untouched when the character has none.
    hb_codepoint_t g = 0;
    if (!hb_font_get_nominal_glyph(m_handles->font.get(), c, &g)) return false;
    glyph = g;
    return true;
}

int32_t CHbFace::advance(uint32_t glyph) const noexcept
{
    return hb_font_get_glyph_h_advance(m_handles->font.get(), glyph);
}

HbVerticalMetrics CHbFace::verticalMetrics() const noexcept
{
    hb_font_t* font = m_handles->font.get();
    HbVerticalMetrics m;
    hb_position_t v = 0;
    // The _with_fallback calls write v even where the font states no value, so v needs no reset
    // between them.
    hb_ot_metrics_get_position_with_fallback(font, HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER, &v);
    m.ascender = v;
    hb_ot_metrics_get_position_with_fallback(font, HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER, &v);
    m.descender = v;
    hb_ot_metrics_get_position_with_fallback(font, HB_OT_METRICS_TAG_CAP_HEIGHT, &v);
    m.capHeight = v;
    hb_ot_metrics_get_position_with_fallback(font, HB_OT_METRICS_TAG_X_HEIGHT, &v);
    m.xHeight = v;
    return m;
}

double CHbFace::italicAngle() const noexcept
{
    return hb_style_get_value(m_handles->font.get(), HB_STYLE_TAG_SLANT_ANGLE);
}

int CHbFace::weight() const noexcept
{
    return static_cast<int>(hb_style_get_value(m_handles->font.get(), HB_STYLE_TAG_WEIGHT));
}

std::string CHbFace::name(unsigned nameId) const
{
    char buffer[kMaxNameBytes];
    // On the way in size is the room in the buffer with the closing NUL, on return the bytes
    // written without it. A longer name is therefore cut to at most 255 bytes.
    unsigned size = sizeof buffer;
    const hb_language_t english = hb_language_from_string("en", -1);
    hb_ot_name_get_utf8(m_handles->face.get(), nameId, english, &size, buffer);
    if (size == 0) {
        size = sizeof buffer;
        hb_ot_name_get_utf8(m_handles->face.get(), nameId, HB_LANGUAGE_INVALID, &size, buffer);
    }
    return std::string(buffer, size);
}

std::vector<HbGlyph> CHbFace::shape(std::u32string_view text, size_t start, size_t length, bool rightToLeft,
                                    uint32_t script) const
{
    const BufferPtr buffer(hb_buffer_create());
    static_assert(sizeof(char32_t) == sizeof(uint32_t));
    // The whole text is passed and start and length pick out the run, so HarfBuzz sees the
    // neighbouring characters and counts clusters from the start of the text: a run at 5 has
    // clusters from 5 up. Passing only the run's characters would break the indexes addRun uses.
    hb_buffer_add_utf32(buffer.get(), reinterpret_cast<const uint32_t*>(text.data()), static_cast<int>(text.size()),
                        static_cast<unsigned>(start), static_cast<int>(length));
    hb_buffer_set_direction(buffer.get(), rightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_set_script(buffer.get(), hb_script_from_iso15924_tag(script));
    // No language: the font's default rules, whatever the process's locale.
    unsigned flags = HB_BUFFER_FLAG_REMOVE_DEFAULT_IGNORABLES;
    // Only a run that touches an end of the text is flagged for it: of 10 characters, a run of 4
    // at 0 gets BOT and a run of 6 at 4 gets EOT.
    if (start == 0) flags |= HB_BUFFER_FLAG_BOT;
    if (start + length == text.size()) flags |= HB_BUFFER_FLAG_EOT;
    hb_buffer_set_flags(buffer.get(), static_cast<hb_buffer_flags_t>(flags));
    hb_shape(m_handles->font.get(), buffer.get(), nullptr, 0);
    // addRun takes an empty result for a run with visible characters as a failure and throws; a
    // run of default-ignorable characters may be empty too, and is let through there.
    if (!hb_buffer_allocation_successful(buffer.get())) return {};

    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer.get(), &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer.get(), &count);
    std::vector<HbGlyph> glyphs(count);
    for (unsigned i = 0; i < count; ++i) {
        // After hb_shape the codepoint field holds a glyph number, no longer a character.
        glyphs[i] = {infos[i].codepoint, infos[i].cluster, positions[i].x_advance, positions[i].x_offset,
                     positions[i].y_offset};
    }
    return glyphs;
}

// Works in two steps, plan and execution, because the plan is where the old-to-new glyph numbers
// can be read. Each failure returns a fresh empty HbSubset, so a mapping never comes back without
// its bytes.
HbSubset CHbFace::subset(const std::vector<uint32_t>& glyphs, bool keepGlyphIds) const
{
    const InputPtr input(hb_subset_input_create_or_fail());
    if (!input) return {};
    hb_set_t* glyphSet = hb_subset_input_glyph_set(input.get());
    // Glyph 0 is .notdef, which a font must have. Repeats among the others are harmless, as this
    // is a set.
    hb_set_add(glyphSet, 0);
    for (const uint32_t g : glyphs) hb_set_add(glyphSet, g);
    hb_set_t* dropped = hb_subset_input_set(input.get(), HB_SUBSET_SETS_DROP_TABLE_TAG);
    // Added to the tables HarfBuzz drops by default, not put in their place.
    for (const uint32_t tag : kDroppedTables) hb_set_add(dropped, tag);
    hb_subset_input_set_flags(input.get(), keepGlyphIds ? HB_SUBSET_FLAGS_RETAIN_GIDS : HB_SUBSET_FLAGS_DEFAULT);

    const PlanPtr plan(hb_subset_plan_create_or_fail(m_handles->face.get(), input.get()));
    if (!plan) return {};
    HbSubset result;
    result.newGlyphOf.assign(glyphCount(), HbSubset::kNoGlyph);
    // The map belongs to the plan and must not be used after it.
    const hb_map_t* oldToNew = hb_subset_plan_old_to_new_glyph_mapping(plan.get());
    // Glyphs the subset adds itself (the parts of composite glyphs) are
    // reached through the glyphs asked for, never by the caller.
    const auto record = [&](uint32_t oldGlyph) {
        // With glyphs 36 and 70 asked for, neither composite, packing gives 0, 1 and 2, so
        // newGlyphOf[70] is 2; with keepGlyphIds it is 70. The size check keeps a number past the
        // font's last glyph from writing outside the vector.
        const hb_codepoint_t newGlyph = hb_map_get(oldToNew, oldGlyph);
        if (oldGlyph < result.newGlyphOf.size() && newGlyph != HB_MAP_VALUE_INVALID) {
            result.newGlyphOf[oldGlyph] = newGlyph;
        }
    };
    record(0);
    for (const uint32_t g : glyphs) record(g);
    const FacePtr face(hb_subset_plan_execute_or_fail(plan.get()));
    if (!face) return {};
    const BlobPtr blob(hb_face_reference_blob(face.get()));
    unsigned length = 0;
    const char* data = hb_blob_get_data(blob.get(), &length);
    if (!data || length == 0) return {};
    // Copied because the data goes with the blob at the end of this method.
    result.bytes.assign(data, length);
    return result;
}

} // namespace tessaro::text
