/*
 * Turns one picture file into the PDF objects a stamp shares between pages, and then into drawing
 * text for each page. Calls have an order: writeResources picks the names, writes the transparency
 * state and the image, and only then builds the placement from the picture's size. The per-page
 * methods are thin: they hand a page's box and rotation to that placement. PNG and JPEG take
 * separate routes through writeImage but leave the same two results, an image object number and a
 * PictureInfo.
 */
#include "stamp/PictureStamp.h"

#include "picture/PictureCache.h"
#include "picture/PngReader.h"
#include "reader/InputFile.h"
#include "reader/PdfException.h"
#include "stamp/ImageWriter.h"
#include "stamp/OutputWriter.h"

#include <new>

namespace tessaro {

CPictureStamp::CPictureStamp(const StampOptions& options, std::shared_ptr<const CInputFile> file, std::string path,
                             CPictureCache* pictures)
    : m_options(options)
    , m_file(std::move(file))
    , m_path(std::move(path))
    , m_pictures(pictures)
{
}

// One key names both resources for the whole run.
void CPictureStamp::writeResources(COutputWriter& writer, int32_t key)
{
    // With key 7 the names are GS7 and Im7. The key must be a number that no page already uses
    // after GS or Im, or the stamp's name would clash with the page's own.
    m_gsName = "GS" + std::to_string(key);
    m_imName = "Im" + std::to_string(key);
    m_extGStateNum = writer.dealNumber();
    writer.writeNewObject(m_extGStateNum, makeExtGStateObject(static_cast<float>(m_options.opacity)));
    writeImage(writer);
    // Has to follow writeImage, which fills m_picture; built earlier, the placement would get an
    // empty picture description.
    m_placement.emplace(m_options, m_gsName, m_imName, m_picture);
    m_resources = {{"XObject", m_imName, m_imageNum}, {"ExtGState", m_gsName, m_extGStateNum}};
}

std::string CPictureStamp::drawing(const StampedPage& page) const
{
    // Dereferences the optional, so writeResources must have completed first.
    return m_placement->drawing(page.box, page.rotate);
}

bool CPictureStamp::fallsOutside(const StampedPage& page) const
{
    return m_placement->fallsOutside(page.box, page.rotate);
}

void CPictureStamp::writeImage(COutputWriter& writer)
{
    const std::string& path = m_path;
    CImageWriter images(writer, *m_file, path);
    // The kind is told by the first bytes, whatever the file is called.
    if (isPng(*m_file)) {
        std::shared_ptr<const PngPicture> png;
        try {
            // The shared pointer keeps the decoded picture alive through writePng, whether it came
            // from the shared cache or was decoded just for this stamp.
            png = m_pictures ? m_pictures->png(*m_file) : std::make_shared<const PngPicture>(readPng(*m_file));
        } catch (const CPdfException& e) {
            // The reader's message completes the sentence "Image file is a ...", and its kind is
            // passed on so that callers can still tell the failures apart.
            throw CPdfException("\nImage file is a " + e.message() + ": '" + path + "'\n", e.kind());
        } catch (const std::bad_alloc&) {
            throw CPdfException("\nMemory ran out decoding the image file: '" + path + "'\n",
                                CPdfException::Kind::internal);
        }
        // Stands outside the try block, so an error while writing is not reported as a decoding
        // failure.
        m_imageNum = images.writePng(*png);
        m_picture = png->info;
    } else if (!isJpeg(*m_file)) {
        throw CPdfException("\nImage file is neither a JPEG nor a PNG picture: '" + path + "'\n",
                            CPdfException::Kind::unsupported);
    } else {
        // The checks come before writeJpeg, so a refused JPEG throws before its image object is
        // begun.
        const JpegInfo info = checkedJpeg();
        m_imageNum = images.writeJpeg(info);
        m_picture = PictureInfo{info.width, info.height, info.dpiX, info.dpiY, info.orientation};
    }
}

JpegInfo CPictureStamp::checkedJpeg() const
{
    const std::string& path = m_path;
    const std::optional<JpegInfo> info = readJpegInfo(*m_file);
    // The empty case is tested first, because the size can only be read when a frame header was
    // found.
    if (!info || info->width <= 0 || info->height <= 0) {
        throw CPdfException("\nImage file has no usable JPEG frame header: '" + path + "'\n",
                            CPdfException::Kind::damaged);
    }
    // PDF readers decode 8-bit, Huffman-coded JPEG data; anything else would
    // be embedded as such and drawn as noise or not at all.
    if (info->precision != 8) {
        throw CPdfException("\nImage file has " + std::to_string(info->precision)
                            + "-bit samples; only 8-bit JPEG pictures can be drawn: '" + path + "'\n",
                            CPdfException::Kind::unsupported);
    }
    if (info->arithmetic) {
        throw CPdfException("\nImage file is arithmetic-coded; only Huffman-coded JPEG pictures can be drawn: '" + path
                            + "'\n", CPdfException::Kind::unsupported);
    }
    // Readers decode the sequential and progressive processes only: a
    // lossless or hierarchical picture shows as nothing.
    if (info->lossless) {
        throw CPdfException("\nImage file is lossless-coded; only baseline and progressive JPEG pictures can be drawn: '"
                            + path + "'\n", CPdfException::Kind::unsupported);
    }
    if (info->hierarchical) {
        throw CPdfException("\nImage file is hierarchical; only baseline and progressive JPEG pictures can be drawn: '"
                            + path + "'\n", CPdfException::Kind::unsupported);
    }
    // These counts match PDF's grey, RGB and CMYK device colour spaces; a two-component JPEG, for
    // one, is refused.
    if (info->components != 1 && info->components != 3 && info->components != 4) {
        throw CPdfException("\nImage file has " + std::to_string(info->components)
                            + " colour components; 1, 3 or 4 can be drawn: '" + path + "'\n",
                            CPdfException::Kind::unsupported);
    }
    // Tested before the end marker, so a file cut off ahead of its picture data is reported as
    // having no scan, the more exact of the two messages.
    if (!info->hasScan) {
        throw CPdfException("\nImage file has no scan after its frame header; there is no picture to draw: '" + path
                            + "'\n", CPdfException::Kind::damaged);
    }
    // A picture cut short draws as far as its data goes, and the rest as
    // grey or not at all, depending on the reader.
    if (!info->hasEnd) {
        throw CPdfException("\nImage file is damaged: its JPEG data stops before the end-of-image marker (the file is cut "
                            "short)\n", CPdfException::Kind::damaged);
    }
    return *info;
}

} // namespace tessaro
