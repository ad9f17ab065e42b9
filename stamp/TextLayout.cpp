#include "stamp/TextLayout.h"

#include "stamp/FontUse.h"
#include "stamp/PdfNumber.h"
#include "text/Font.h"
#include "text/Unicode.h"

#include <algorithm>
#include <cmath>

namespace tessaro {

namespace {

// Shifts between glyphs below this (thousandths of an em) are rounding,
// not positioning: a TJ number is written only for more.
constexpr double kMinAdjustment = 0.001;
// Decimals of a TJ number, in thousandths of an em.
constexpr int kAdjustmentDecimals = 3;
constexpr double kThousand = 1000.0;

void addMissing(std::u32string& missing, std::u32string_view characters)
{
    for (const char32_t c : characters) {
        if (missing.find(c) == std::u32string::npos) missing += c;
    }
}

std::string cidBytes(uint32_t cid)
{
    return {static_cast<char>((cid >> 8) & 0xFF), static_cast<char>(cid & 0xFF)};
}

std::string textMatrix(double x, double y)
{
    return "1 0 0 1 " + pdfNumber(x) + " " + pdfNumber(y) + " Tm\n";
}

// A TJ array built glyph by glyph: runs of CIDs as hex strings, and a
// number where a glyph is not where the one before it left the pen.
class CShowArray {
public:
    void glyph(uint32_t cid) { m_run += cidBytes(cid); }
    void shift(double thousandths)
    {
        flush();
        m_items += pdfNumber(thousandths, kAdjustmentDecimals);
    }
    bool empty() const noexcept { return m_items.empty() && m_run.empty(); }
    std::string take()
    {
        flush();
        std::string out = "[" + m_items + "]TJ\n";
        m_items.clear();
        return out;
    }

private:
    void flush()
    {
        if (m_run.empty()) return;
        if (!m_items.empty() && m_items.back() != '>') m_items += ' ';
        m_items += hexString(m_run);
        m_run.clear();
    }
    std::string m_items;
    std::string m_run;
};

} // namespace

std::string TextLook::check() const
{
    const auto within = [](double value, double low, double high) {
        return std::isfinite(value) && value > low && value <= high;
    };
    if (!within(fontSize, 0.0, kMaxFontSize)) {
        return "the font size must be above 0 and at most " + pdfNumber(kMaxFontSize) + " points, not "
            + pdfNumber(fontSize);
    }
    if (!within(outline, 0.0, kMaxOutline) && outline != 0.0) {
        return "the outline must be from 0 to " + pdfNumber(kMaxOutline) + " points, not " + pdfNumber(outline);
    }
    if (!within(lineSpacing, 0.0, kMaxLineSpacing)) {
        return "the line spacing must be above 0 and at most " + pdfNumber(kMaxLineSpacing) + ", not "
            + pdfNumber(lineSpacing);
    }
    if (align != "left" && align != "center" && align != "right") {
        return "the alignment must be left, center or right, not '" + align + "'";
    }
    return {};
}

CTextBlock CTextBlock::lay(const std::vector<std::string>& lines, TextFace face)
{
    CTextBlock block;
    block.m_face = face;
    if (face.standard) {
        const text::Standard14Metrics m = text::standard14Metrics(*face.standard);
        block.m_ascenderEm = m.ascender / kThousand;
        block.m_descenderEm = m.descender / kThousand;
    } else {
        const text::FontMetrics& m = face.embedded->font().metrics();
        block.m_ascenderEm = m.toThousandths(m.ascender) / kThousand;
        block.m_descenderEm = m.toThousandths(m.descender) / kThousand;
    }
    for (const std::string& utf8 : lines) {
        Line line;
        line.text = text::decodeUtf8(utf8);
        if (face.standard) {
            block.encodeLine(line);
        } else {
            block.shapeLine(line);
        }
        block.m_widthEm = std::max(block.m_widthEm, line.widthEm);
        block.m_lines.push_back(std::move(line));
    }
    return block;
}

// A standard font's codes: the characters its encoding lacks are missing.
void CTextBlock::encodeLine(Line& line)
{
    const text::Standard14Font font = *m_face.standard;
    const std::optional<std::string> codes = text::encodeStandard14(font, line.text);
    if (!codes) {
        for (const char32_t c : line.text) {
            if (!text::encodeStandard14(font, std::u32string(1, c))) addMissing(m_missing, {&c, 1});
        }
        return;
    }
    line.codes = *codes;
    line.widthEm = static_cast<double>(text::standard14Width(font, line.codes)) / kThousand;
}

// A font file's glyphs as HarfBuzz shapes the line, recorded in its use.
void CTextBlock::shapeLine(Line& line)
{
    CFontUse& use = *m_face.embedded;
    const text::ShapedLine shaped = text::shapeLine(use.font(), std::u32string_view(line.text));
    addMissing(m_missing, shaped.missing);
    line.actualText = use.add(shaped);
    line.glyphs = shaped.glyphs;
    line.widthEm = use.font().metrics().toThousandths(shaped.advance) / kThousand;
}

double CTextBlock::pitchEm(double lineSpacing) const noexcept
{
    return lineSpacing * std::max(kMinLinePitch, m_ascenderEm - m_descenderEm);
}

double CTextBlock::height(double fontSize, double lineSpacing) const noexcept
{
    if (m_lines.empty()) return 0.0;
    const double lines = static_cast<double>(m_lines.size() - 1);
    return (lines * pitchEm(lineSpacing) + m_ascenderEm - m_descenderEm) * fontSize;
}

std::optional<double> CTextBlock::sizeForWidth(double targetWidth) const noexcept
{
    if (!(m_widthEm > 0.0) || !std::isfinite(targetWidth)) return std::nullopt;
    return targetWidth / m_widthEm;
}

// The glyphs at their places: each run of glyphs on one height is one TJ
// array from a text matrix at its first glyph; HarfBuzz's offsets and
// advances differ from the widths the font states by the numbers between
// them. Glyph 0 (a character the font lacks) is left out, its advance kept.
std::string CTextBlock::glyphRuns(const Line& line, double x, double y, double size) const
{
    const CFontUse& use = *m_face.embedded;
    const text::FontMetrics& m = use.font().metrics();
    std::string out;
    CShowArray show;
    int64_t pen = 0;
    double at = 0.0;  // where the pen stands after the last glyph shown, thousandths of an em
    std::optional<int32_t> rise;
    for (const text::ShapedGlyph& g : line.glyphs) {
        if (g.glyph != 0) {
            const double wanted = m.toThousandths(pen + g.xOffset);
            if (rise != g.yOffset) {
                if (!show.empty()) out += show.take();
                out += textMatrix(x + wanted * size / kThousand, y + m.toThousandths(g.yOffset) * size / kThousand);
                rise = g.yOffset;
                at = wanted;
            }
            if (std::abs(at - wanted) >= kMinAdjustment) show.shift(at - wanted);
            show.glyph(use.cidOf(g.glyph));
            at = wanted + use.width(g.glyph);
        }
        pen += g.xAdvance;
    }
    if (!show.empty()) out += show.take();
    return out;
}

std::string CTextBlock::drawLine(const Line& line, double x, double y, double size) const
{
    std::string shown = m_face.standard ? (line.codes.empty() ? "" : textMatrix(x, y) + hexString(line.codes) + "Tj\n")
                                        : glyphRuns(line, x, y, size);
    if (shown.empty() || !line.actualText) return shown;
    const std::string actual = hexString("\xFE\xFF" + text::utf16BigEndian(line.text));
    return "/Span<</ActualText" + actual + ">>BDC\n" + shown + "EMC\n";
}

std::string CTextBlock::content(const TextLook& look, std::string_view fontName) const
{
    const double size = look.fontSize;
    const bool outlined = look.outline > 0.0;
    std::string out = look.color.fillOperator() + "\n";
    if (outlined) out += look.color.strokeOperator() + "\n" + pdfNumber(look.outline) + " w\n1 j\n";
    out += "BT\n/" + std::string(fontName) + " " + pdfNumber(size) + " Tf\n";
    if (outlined) out += "1 Tr\n";
    const double blockWidth = width(size);
    double baseline = height(size, look.lineSpacing) - m_ascenderEm * size;
    for (const Line& line : m_lines) {
        const double spare = blockWidth - line.widthEm * size;
        const double x = look.align == "center" ? spare / 2 : look.align == "right" ? spare : 0.0;
        out += drawLine(line, x, baseline, size);
        baseline -= pitchEm(look.lineSpacing) * size;
    }
    return out + "ET\n";
}

} // namespace tessaro
