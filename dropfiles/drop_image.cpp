#include "dropfiles/drop_image.h"

#include "core/door_context.h"

namespace dropfile {

DropImage& TheDropImage() {
    static DropImage image;
    // The image lives as long as the door context: a fresh context (each
    // test's, each fuzz input's) comes with a fresh image.
    static const bool resetWithContext = [] {
        ResetWithDoorContext([] { image = DropImage{}; });
        return true;
    }();
    (void)resetWithContext;
    return image;
}

}  // namespace dropfile
