#pragma once

#include "stamp/PageTree.h"
#include "stamp/StampPlacement.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaro {

// The arithmetic of a stamp of any kind turned by an angle, laid along the
// page's diagonal, or sized as a share of the page. A stamp has its own box,
// [0, width] x [0, height] in its own coordinates (a picture's drawn size, a
// text block's box); these give the matrix that maps that box onto the page.

struct Point {
    double x = 0.0;
    double y = 0.0;
};

// Bounds of a shape: its leftmost, lowest, rightmost and highest points.
struct Bounds {
    double left = 0.0;
    double bottom = 0.0;
    double right = 0.0;
    double top = 0.0;
};

// An affine map as "cm" takes it: x' = a x + c y + e, y' = b x + d y + f.
struct Matrix {
    double a = 1.0;
    double b = 0.0;
    double c = 0.0;
    double d = 1.0;
    double e = 0.0;
    double f = 0.0;

    static Matrix translation(double x, double y) { return {1.0, 0.0, 0.0, 1.0, x, y}; }
    // Counter-clockwise by degrees; quarter turns exact, so that a turned
    // stamp is not drawn a little askew.
    static Matrix rotation(double degrees);
    // This map applied after first: (this.after(first))(p) = this(first(p)).
    Matrix after(const Matrix& first) const noexcept;
    Point apply(Point p) const noexcept;
    // "a b c d e f cm".
    std::string cm() const;
};

// The bounds of the stamp's own box mapped by m: where on the page the
// stamp lies (for telling whether any of it shows).
Bounds boundsOf(const Matrix& m, const DrawnSize& own);

// The size of the upright box around the stamp turned by degrees about its
// centre: what placement places, as it places an upright stamp's size.
DrawnSize turnedBounds(const DrawnSize& own, double degrees);
// The matrix that draws the stamp turned counter-clockwise by degrees about
// its own centre, inside its turned bounds as placed: placed is where
// CStampPlacement::placeStamp puts a stamp of turnedBounds' size (the
// bounds' lower-left corner as displayed, turned by the page's turn).
Matrix placedStampMatrix(const StampPosition& placed, const DrawnSize& own, double degrees);

// The page as a reader displays it: its box's width and height across and
// up the screen, its centre, and the turn (degrees counter-clockwise in
// page space) that stands a stamp upright on the display. followRotate is
// the noforce setting: without it the page counts as unturned. A /Rotate of
// a quarter turn swaps the sides; any other is taken as placement takes it,
// a turn of the stamp, sides as they are.
struct VisiblePage {
    double width = 0.0;
    double height = 0.0;
    Point centre;
    int32_t turn = 0;
};
VisiblePage visiblePage(const PageBox& box, int32_t rotate, bool followRotate);

// A stamp along the displayed page's diagonal from lower left to upper
// right, centred on the page, its width along the diagonal 80% of it. A
// stamp tall for its width (a short text of two lines, a square picture)
// would then reach past the page's edges and be cut: it is made as large
// as fits on the page instead, still along the diagonal and centred.
struct DiagonalPlacement {
    static constexpr double kShare = 0.8;
    // How much the stamp's own box grows (or shrinks) to span its share, or
    // to fit: a picture's drawn size, a text's font size, times this.
    double scale = 1.0;
    double degrees = 0.0;  // the diagonal's angle on the display
    // Maps the scaled box, [0, scale * width] x [0, scale * height], onto
    // the page: the stamp is drawn at its scaled size, so that an outline's
    // width stays what was asked.
    Matrix matrix;
};
DiagonalPlacement diagonalPlacement(const VisiblePage& page, const DrawnSize& own);

// A width or height setting: points, or a percentage of the visible page's
// width or height ("30%").
struct SideSetting {
    // A share beyond ten pages' width is no stamp a page shows.
    static constexpr double kMaxPercent = 1000.0;

    double value = -1.0;
    bool percent = false;

    // "30%", "12.5%" (above 0, at most kMaxPercent) or a whole number of
    // points ("120", "-1", "0"); nothing, with error set, for anything else.
    static std::optional<SideSetting> read(std::string_view text, std::string& error);
};

// The stamp's size on a page for its width and height settings. A side in
// percent is that share of the visible page's side; a side of -1 or 0
// beside it follows the aspect ratio of natural (the size the settings give
// without percentages: the picture's, the text's at its font size). Both
// sides in percent take each share; with neither, the size is natural.
DrawnSize relativeSize(const SideSetting& width, const SideSetting& height, const VisiblePage& page,
                       const DrawnSize& natural);

} // namespace tessaro
