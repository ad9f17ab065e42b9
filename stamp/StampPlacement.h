#pragma once

#include "picture/PictureInfo.h"
#include "stamp/PageTree.h"
#include "stamp/StampOptions.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaro {

// The picture's size on the page, upright, in points.
struct DrawnSize {
    double width = 0.0;
    double height = 0.0;
};

// Where the picture's lower-left corner goes on one page, and how it turns.
struct StampPosition {
    int32_t stampX = 0;
    int32_t stampY = 0;
    float stampAngle = 0.0f;  // degrees
};

// Places the stamp on a page and writes the two content streams that draw it.
class CStampPlacement {
public:
    // picture: the picture's pixel size, resolution and orientation; the
    // drawn size comes from it and the options' width and height (-1 and 0
    // settled from the picture).
    CStampPlacement(const StampOptions& options, std::string gsName, std::string imName, PictureInfo picture = {});

    // The picture's size on the page for the width and height settings: -1
    // is one point per pixel, 0 the other side's length times the picture's
    // aspect ratio, both 0 the picture's physical size at its resolution (72
    // dots per inch where it gives none). Other values are used as given.
    static DrawnSize drawnSize(int32_t width, int32_t height, const PictureInfo& picture);
    const DrawnSize& size() const noexcept { return m_size; }
    // How much of the picture's height lies below the placed point for a
    // valign setting ("bottom" 0, "middle" half, "top" all, in any case);
    // nothing for any other text.
    static std::optional<double> valignShare(std::string_view valign);

    // rotate is the page's own /Rotate value (0 when it has none). The
    // position is in points from the origin of the page's user space (the
    // same as its units unless the box's unit is not the point).
    StampPosition placeStamp(const PageBox& box, int32_t rotate) const;
    // The stamp stream object's text after its object number. It first
    // restores the graphics state `restores` times: once for the opening
    // stream's save, and once more for every save the page's content left open.
    // lead is the stream's first line (see closingLine, StampStreams.h),
    // empty for none.
    std::string makeStampObject(const PageBox& box, int32_t rotate, int32_t restores = 1,
                                const std::string& lead = {}) const;
    // The warning, once for a job, that on some of its stamped pages readers
    // may take the stamp for part of the content: how many, and the first.
    static std::string hiddenWarning(int32_t pages, int32_t firstPage);
    // The stream object that draws the stamp under the page's content: it
    // comes first in the page's contents, its own saves and restores
    // balanced, so the content starts from the page's initial state.
    std::string makeUnderObject(const PageBox& box, int32_t rotate) const;

    const PictureInfo& picture() const { return m_picture; }

    // Whether the picture drawn on a page lies wholly outside the box the
    // page shows, so that no reader shows any of it (a position meant for
    // another page size, a flip the wrong way).
    bool fallsOutside(const PageBox& box, int32_t rotate) const;
    // The progress text that says so once for a job: how many of its stamped
    // pages show nothing of the picture, and the first of them.
    static std::string outsideWarning(int32_t pages, int32_t firstPage);

    // /Rotate modulo 360, from 0 to 359: -90 is 270, 450 is 90.
    static int32_t normalizeRotation(int32_t rotate);

    // "q", the state, the matrices and the picture, "Q": the stamp itself.
    std::string drawing(const PageBox& box, int32_t rotate) const;

private:
    // The matrix that maps the image's unit square onto the upright
    // picture's rectangle, mirrored and turned as its orientation says.
    std::string pictureMatrix() const;

    const StampOptions& m_options;
    DrawnSize m_size;
    std::string m_gsName;
    std::string m_imName;
    PictureInfo m_picture;
};

} // namespace tessaro
