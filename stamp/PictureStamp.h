#pragma once

#include "picture/JpegReader.h"
#include "picture/PictureInfo.h"
#include "stamp/Stamp.h"
#include "stamp/StampOptions.h"
#include "stamp/StampPlacement.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessaro {

class CInputFile;
class CPictureCache;

// Today's stamp: a JPEG or PNG picture drawn through a transparency state of
// the options' opacity, placed on each page as the options say. Its shared
// objects are the transparency state and the picture's image object (with
// a PNG's colour profile and soft mask).
class CPictureStamp final : public CStamp {
public:
    // file is the opened picture, path its name in messages; options stay
    // the caller's and must outlive the stamp. pictures: the decoded PNG
    // pictures that the jobs of a list share (none: the stamp decodes its own).
    CPictureStamp(const StampOptions& options, std::shared_ptr<const CInputFile> file, std::string path,
                  CPictureCache* pictures = nullptr);

    // The transparency state, then the picture's objects; the kind of
    // picture is told by its first bytes. Throws with the picture's name
    // when it is neither a JPEG nor a PNG, or one readers cannot draw.
    void writeResources(COutputWriter& writer, int32_t key) override;
    const std::vector<StampResource>& resources() const override { return m_resources; }
    std::string drawing(const StampedPage& page) const override;
    bool fallsOutside(const StampedPage& page) const override;
    StampLayer layer() const override { return m_options.under ? StampLayer::under : StampLayer::over; }
    bool variesByPageNumber() const override { return false; }

    const std::string& gsName() const noexcept { return m_gsName; }
    const std::string& imName() const noexcept { return m_imName; }
    int32_t extGStateNum() const noexcept { return m_extGStateNum; }
    int32_t imageNum() const noexcept { return m_imageNum; }
    const PictureInfo& picture() const noexcept { return m_picture; }

private:
    void writeImage(COutputWriter& writer);
    // The JPEG's frame, refused with a message when readers cannot draw it.
    JpegInfo checkedJpeg() const;

    const StampOptions& m_options;
    std::shared_ptr<const CInputFile> m_file;
    std::string m_path;
    CPictureCache* m_pictures;
    std::string m_gsName;
    std::string m_imName;
    int32_t m_extGStateNum = 0;
    int32_t m_imageNum = 0;
    PictureInfo m_picture;
    std::optional<CStampPlacement> m_placement;  // once the picture's size is known
    std::vector<StampResource> m_resources;
};

} // namespace tessaro
