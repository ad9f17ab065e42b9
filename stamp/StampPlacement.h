#pragma once

#include "picture/PictureInfo.h"
#include "stamp/PageTree.h"
#include "stamp/StampOptions.h"

#include <cstdint>
#include <string>

namespace tessaro {

// Where the picture's lower-left corner goes on one page, and how it turns.
struct StampPosition {
    int32_t stampX = 0;
    int32_t stampY = 0;
    float stampAngle = 0.0f;  // degrees
};

// Places the stamp on a page and writes the two content streams that draw it.
class CStampPlacement {
public:
    // The opening stream's text after its object number: it only saves the
    // graphics state, which the stamp stream restores before drawing.
    static constexpr const char* kOpeningStream = " 0 obj\n<<\n/Length 2>>\nstream\nq\nendstream\nendobj\n";

    // picture: the picture's pixel size, resolution and orientation.
    CStampPlacement(const StampOptions& options, std::string gsName, std::string imName, PictureInfo picture = {});

    // rotate is the page's own /Rotate value (0 when it has none).
    StampPosition placeStamp(const PageBox& box, int32_t rotate) const;
    // The stamp stream object's text after its object number. It first
    // restores the graphics state `restores` times: once for the opening
    // stream's save, and once more for every save the page's content left open.
    std::string makeStampObject(const PageBox& box, int32_t rotate, int32_t restores = 1) const;
    // The opening stream's text for a page whose content restores more than
    // it saves: one save for each, and one for the stamp.
    static std::string openingStream(int32_t saves);

    const PictureInfo& picture() const { return m_picture; }

    // /Rotate modulo 360, from 0 to 359: -90 is 270, 450 is 90.
    static int32_t normalizeRotation(int32_t rotate);

private:
    const StampOptions& m_options;
    std::string m_gsName;
    std::string m_imName;
    PictureInfo m_picture;
};

} // namespace tessaro
