/*
 * Turns parsed values of one PDF into PDF text for another and writes the objects they refer to
 * under new numbers. valueText recurses through arrays and dictionaries but stops at a reference:
 * outputNumber deals the target a number and queues it, and the text names that number.
 * writePending then drains the queue, and since writing a copy may queue further objects, cycles
 * and long chains need no deep recursion. A caller must therefore run writePending after its last
 * valueText, or the output refers to numbers never written. The number map, the queue and the byte
 * total are shared by all calls on one importer, so its limits apply to their sum.
 */
#include "stamp/ObjectImporter.h"

#include "reader/PdfArray.h"
#include "reader/PdfCharClass.h"
#include "reader/PdfCrypt.h"
#include "reader/PdfDict.h"
#include "reader/PdfException.h"
#include "reader/PdfStream.h"
#include "reader/PdfXref.h"
#include "reader/TextUtil.h"
#include "stamp/OutputEncryptor.h"
#include "stamp/OutputWriter.h"

#include <array>
#include <charconv>
#include <cmath>
#include <memory>
#include <new>

namespace tessaro {

namespace {

// The line end in front parts the data from "endstream" and is not part of /Length.
constexpr std::string_view kStreamEnd = "\nendstream\nendobj\n";

// A double written in full fixed notation takes at most this many
// characters: 309 digits before the point, a sign, the point and the
// decimals of the smallest magnitude kept.
constexpr size_t kRealChars = 400;

// Keys of the source's structure, which is not copied: a number there would
// name an entry of the output's own structure tree.
bool leftOut(std::string_view key)
{
    return key == "StructParent" || key == "StructParents";
}

// Objects a copy never follows into: a resource that names a page or the
// catalog would pull in the stamp file's whole document.
bool notFollowed(const CPdfObject& value)
{
    // An object refused here has been dealt its number already; writeCopy writes null under it, so
    // references to it still lead to an object.
    const CPdfDict* dict = value.dictionary();
    if (!dict) return false;
    const CPdfObject type = dict->getUnresolved("Type");
    return type.isName("Page") || type.isName("Pages") || type.isName("Catalog");
}

uint64_t keyOf(int32_t number, int32_t generation)
{
    // The number fills the upper 32 bits and the generation the lower: object 5 of generation 2
    // gives 0x0000000500000002. Going through uint32_t first keeps a negative generation from
    // spreading its sign over the number's half.
    return static_cast<uint64_t>(static_cast<uint32_t>(number)) << 32 | static_cast<uint32_t>(generation);
}

bool literalByte(unsigned char c)
{
    // The control bytes let through here are those appendEscaped has a two-character escape for;
    // the two lists must stay in step, or a raw control byte would reach the literal string.
    return (c >= 0x20 && c < 0x7F) || c == '\n' || c == '\r' || c == '\t' || c == '\b' || c == '\f';
}

void appendEscaped(std::string& out, char c)
{
    // An unescaped carriage return in a literal string is read back as a line feed, and a lone
    // parenthesis would shift the string's end.
    switch (c) {
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '(': out += "\\("; return;
    case ')': out += "\\)"; return;
    case '\\': out += "\\\\"; return;
    default: out += c; return;
    }
}

} // namespace

std::string pdfName(std::string_view name)
{
    // For example, the name "A B#" becomes "A#20B#23": the space and the number sign are written
    // by their codes, the letters as they are.
    constexpr std::string_view kDigits = "0123456789ABCDEF";
    std::string out;
    out.reserve(name.size());
    for (const char c : name) {
        // A plain char may be negative, and its shifted value would then index outside kDigits.
        const auto b = static_cast<unsigned char>(c);
        if (b > 0x20 && b < 0x7F && b != '#' && isPdfRegular(b)) {
            out += c;
            continue;
        }
        out += '#';
        out += kDigits[b >> 4];
        out += kDigits[b & 0x0F];
    }
    return out;
}

std::string pdfString(std::string_view bytes)
{
    for (const char c : bytes) {
        // A single byte literalByte refuses puts the whole string in hex, so the bytes 41 80
        // become <4180>.
        if (!literalByte(static_cast<unsigned char>(c))) return "<" + hexDigits(bytes) + ">";
    }
    std::string out = "(";
    out.reserve(bytes.size() + 2);
    for (const char c : bytes) appendEscaped(out, c);
    return out + ")";
}

std::string pdfReal(double value)
{
    // Zero of either sign ends here as well, so "-0" is never written. The lower bound also keeps
    // the count of decimals within kRealChars.
    if (!std::isfinite(value) || std::fabs(value) < kMinReal) return "0";
    std::array<char, kRealChars> text{};
    // With no precision given, to_chars writes the fewest digits that read back as the same
    // double: 0.1 gives "0.1" and 2.0 gives "2".
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (result.ec != std::errc()) return "0";
    return std::string(text.data(), result.ptr);
}

// The source and the writer are held by reference and must outlive the importer.
CObjectImporter::CObjectImporter(CPdfXref& source, COutputWriter& writer, std::string sourceName)
    : m_source(source)
    , m_writer(writer)
    , m_sourceName(std::move(sourceName))
{
}

std::string CObjectImporter::valueText(const CPdfObject& value)
{
    // Depth starts again at 0 for each value handed in; as references are not expanded in place,
    // kMaxNesting bounds one object's own nesting and not the length of a chain of objects.
    return valueText(value, 0);
}

std::string CObjectImporter::valueText(const CPdfObject& value, int depth)
{
    switch (value.kind()) {
    case kindBoolean: return value.boolean() ? "true" : "false";
    case kindInteger: return std::to_string(value.integer64());
    case kindReal: return pdfReal(value.real());
    case kindString: return pdfString(value.text());
    case kindName: return "/" + pdfName(value.text());
    case kindArray: return arrayText(value, depth);
    case kindDictionary: return dictionaryText(*value.dictionary(), depth);
    case kindReference: return referenceText(value);
    // A stream stands only as an object of its own; a keyword or a
    // damaged token is no value, and readers take it for null.
    default: return "null";
    }
}

std::string CObjectImporter::arrayText(const CPdfObject& value, int depth)
{
    // The outermost container has depth 0, so 256 nested levels pass and the 257th throws before
    // its elements are visited. The recursion's use of the stack stays bounded that way.
    if (depth >= kMaxNesting) tooMuch("values nested more than " + std::to_string(kMaxNesting) + " deep");
    const CPdfArray* array = value.array();
    std::string out = "[";
    for (int32_t i = 0; i < array->count(); ++i) {
        if (i > 0) out += ' ';
        out += valueText(array->element(i), depth + 1);
    }
    return out + "]";
}

std::string CObjectImporter::dictionaryText(const CPdfDict& dict, int depth)
{
    if (depth >= kMaxNesting) tooMuch("values nested more than " + std::to_string(kMaxNesting) + " deep");
    std::string out = "<<";
    dict.forEach([&](std::string_view key, const CPdfObject& entry) {
        // Nested dictionaries come back here through valueText, so these keys are dropped at every
        // level.
        if (leftOut(key)) return;
        out += '/';
        out += pdfName(key);
        out += ' ';
        out += valueText(entry, depth + 1);
    });
    return out + ">>";
}

std::string CObjectImporter::referenceText(const CPdfObject& reference)
{
    const int32_t copy = outputNumber(reference.objectNumber(), reference.generation());
    // Copies are written with generation 0 whatever the source had: "7 3 R" whose copy was dealt
    // 120 becomes "120 0 R".
    return copy > 0 ? std::to_string(copy) + " 0 R" : "null";
}

bool CObjectImporter::sourceHas(int32_t number) const
{
    const XrefTable& entries = m_source.entries();
    // The sign is tested first because the cast would turn a negative number into a huge index.
    // The generation is not compared here; a wrong one still gets a number, and its copy is null.
    if (number <= 0 || static_cast<size_t>(number) >= entries.size()) return false;
    return entries[static_cast<size_t>(number)].kind != kXrefFree;
}

int32_t CObjectImporter::outputNumber(int32_t number, int32_t generation)
{
    // Asked before the map is touched, so a reference to nothing takes no entry and does not count
    // towards kMaxObjects.
    if (!sourceHas(number)) return 0;
    // One lookup both finds an earlier copy and reserves the entry for a new one. An object that
    // refers back to itself finds its number here and is not queued again.
    const auto [it, added] = m_numbers.try_emplace(keyOf(number, generation), 0);
    if (!added) return it->second;
    // The new entry is already in the map and counted, so exactly kMaxObjects objects are allowed.
    if (objectsCopied() > kMaxObjects) tooMuch("more than " + std::to_string(kMaxObjects) + " objects to copy");
    it->second = m_writer.dealNumber();
    m_pending.push_back(Pending{number, generation, it->second});
    return it->second;
}

void CObjectImporter::writePending()
{
    while (!m_pending.empty()) {
        // Copied out because pop_front destroys the queue's entry. writeCopy may append to the
        // queue, so the loop ends when no written object has led to a new one; kMaxObjects bounds
        // that.
        const Pending next = m_pending.front();
        m_pending.pop_front();
        writeCopy(next);
    }
}

// An object the source cannot give (free, of another generation, damaged)
// is null there, and so is its copy.
void CObjectImporter::writeCopy(const Pending& copy)
{
    CPdfObject value;
    try {
        value = m_source.fetchStoredObject(copy.number, copy.generation);
    } catch (const std::bad_alloc&) {
        // Names the object and the file, which a bare bad_alloc could not tell the user.
        throw CPdfException("\nMemory ran out reading object " + std::to_string(copy.number) + " of the stamp file: '"
                                + m_sourceName + "'\n",
                            CPdfException::Kind::internal);
    }
    // Streams must branch off before valueText, which would write them as null.
    if (value.kind() == kindStream) {
        writeCopiedStream(copy.copy, value, copy.number);
        return;
    }
    const std::string text = notFollowed(value) ? "null" : valueText(value);
    // Counted before the write, so an object over the limit throws without any of it reaching the
    // output.
    count(static_cast<int64_t>(text.size()));
    // "endobj" on the value's line: the writer's sealing takes a text with
    // "stream" and a line end for a stream, which a name such as
    // /Upstream at the end of a line would be.
    m_writer.writeNewObject(copy.copy, " 0 obj\n" + text + " endobj\n");
}

void CObjectImporter::writeCopiedStream(int32_t copy, const CPdfObject& value, int32_t number)
{
    const CPdfDict& dict = *value.stream()->dictionary();
    std::string entries = filterEntries(dict);
    dict.forEach([&](std::string_view key, const CPdfObject& entry) {
        // /Length is left to writeStream, which knows the final size, and the filter keys were
        // written by filterEntries; copying them here would give the dictionary duplicate keys.
        if (key == "Length" || key == "Filter" || key == "DecodeParms" || leftOut(key)) return;
        entries += '/';
        entries += pdfName(key);
        entries += ' ';
        // This may deal numbers and queue objects but writes nothing, so no other object can start
        // inside this one.
        entries += valueText(entry);
    });
    writeStream(copy, entries, streamData(value, number), keptInClear(dict));
}

std::string CObjectImporter::filterEntries(const CPdfDict& dict)
{
    const CPdfObject filter = dict.get("Filter");
    const CPdfObject params = dict.get("DecodeParms");
    if (filter.kind() == kindName) {
        // The parameters go with the filter, as they would describe a layer that is gone.
        if (filter.isName("Crypt")) return {};
        return "/Filter " + valueText(filter) + (params.kind() == kindNull ? "" : "/DecodeParms " + valueText(params));
    }
    const CPdfArray* filters = filter.array();
    if (!filters) return {};
    const CPdfArray* paramList = params.array();
    std::string names;
    std::string values;
    bool anyParams = false;
    for (int32_t i = 0; i < filters->count(); ++i) {
        const CPdfObject name = filters->get(i);
        if (name.isName("Crypt")) continue;
        // A missing or short parameter list is filled with null, so names and values stay the same
        // length and each filter keeps its own parameters. [/Crypt /FlateDecode] with [null
        // <<...>>] becomes [/FlateDecode] with [<<...>>].
        const CPdfObject layer = paramList && i < paramList->count() ? paramList->element(i) : CPdfObject::makeNull();
        anyParams = anyParams || layer.kind() != kindNull;
        names += (names.empty() ? "" : " ") + valueText(name);
        values += (values.empty() ? "" : " ") + valueText(layer);
    }
    // Reached with an empty list and with one that held nothing but /Crypt: the data then has no
    // filter at all.
    if (names.empty()) return {};
    return "/Filter [" + names + "]" + (anyParams ? "/DecodeParms [" + values + "]" : "");
}

std::string CObjectImporter::streamData(const CPdfObject& stream, int32_t number)
{
    CPdfStream& data = *stream.stream();
    std::string out;
    try {
        data.rewind();
        for (;;) {
            const size_t old = out.size();
            // The string grows by a whole chunk for the read and is cut back to what arrived. A
            // stream of 150000 bytes arrives as 65536, 65536 and 18928, and the short last piece
            // ends the loop.
            out.resize(old + kReadChunk);
            const size_t got = data.readBytes(reinterpret_cast<unsigned char*>(out.data() + old), kReadChunk);
            out.resize(old + got);
            // Tested after each chunk, so an oversized stream is given up early and not held whole
            // first. m_bytes itself does not change here; writeStream adds the size.
            if (m_bytes + static_cast<int64_t>(out.size()) > kMaxBytes) {
                tooMuch("more than " + std::to_string(kMaxBytes) + " bytes to copy");
            }
            if (got < kReadChunk) break;
        }
    } catch (const std::bad_alloc&) {
        throw CPdfException("\nMemory ran out reading a stream of object " + std::to_string(number)
                                + " of the stamp file: '" + m_sourceName + "'\n",
                            CPdfException::Kind::internal);
    }
    return out;
}

bool CObjectImporter::keptInClear(const CPdfDict& dict) const
{
    const COutputEncryptor* encryptor = m_writer.encryptor;
    if (!encryptor || encryptor->crypt().settings().encryptMetadata) return false;
    return dict.getUnresolved("Type").isName("Metadata");
}

// The dictionary's strings are sealed with the object's key, as every new
// object's are; the data follows in one piece.
void CObjectImporter::writeStream(int32_t number, const std::string& entries, std::string_view data, bool clearData)
{
    const COutputEncryptor* encryptor = m_writer.encryptor;
    const auto plain = static_cast<int64_t>(data.size());
    const bool sealData = encryptor && !clearData;
    // /Length comes first: the writer's sealing finds the first one.
    const std::string head =
        " 0 obj\n<</Length " + std::to_string(sealData ? encryptor->storedLength(plain) : plain) + entries + ">>";
    // Must come before beginObject: when the limit throws, no half-written object is left. The
    // sizes are those before sealing.
    count(static_cast<int64_t>(head.size()) + plain);
    m_writer.beginObject(number);
    m_writer.writeObjectNumber(number);
    // The head stops short of the "stream" keyword, so sealNew encrypts its strings and leaves the
    // data to the code below.
    m_writer.file().write(encryptor ? encryptor->sealNew(number, head) : head);
    m_writer.file().write("stream\n");
    if (sealData) {
        const std::unique_ptr<CStreamEncryptor> sealer = encryptor->streamEncryptor(number);
        // /Length has already been written from storedLength, so update and finish together must
        // yield exactly that many bytes.
        m_writer.file().write(sealer->update(data));
        m_writer.file().write(sealer->finish());
    } else {
        m_writer.file().write(data);
    }
    m_writer.file().write(kStreamEnd);
}

void CObjectImporter::count(int64_t bytes)
{
    // Compared with the room left, since adding first could overflow. m_bytes never passes
    // kMaxBytes, so the difference is not negative: with 100 bytes left, 100 pass and 101 throw.
    if (bytes > kMaxBytes - m_bytes) tooMuch("more than " + std::to_string(kMaxBytes) + " bytes to copy");
    m_bytes += bytes;
}

void CObjectImporter::tooMuch(const std::string& what) const
{
    // The text given must fit after "page holds". As this never returns, callers go on without an
    // else branch.
    throw CPdfException("\nStamp file's page holds " + what + " (the most a stamp copies): '" + m_sourceName + "'\n",
                        CPdfException::Kind::unsupported);
}

} // namespace tessaro
