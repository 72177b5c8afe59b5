// A program outside the tree: makes a world through the libraries' umbrella headers. It includes
// every umbrella, so that two directories defining the same name cannot go unnoticed.
#include <cstdio>

#include "camera/camera.h"
#include "checks/color/color.h"
#include "checks/matching/matching.h"
#include "files/files.h"
#include "imaging/imaging.h"
#include "inspection/inspection.h"
#include "model/model.h"
#include "platform/platform.h"

int main() {
    GWorldPtr world = nullptr;
    Rect r{0, 0, 10, 100};
    if (MyNewGWorld(&world, 32, &r) != noErr) return 1;
    PixBases pb;
    newSetPixBaseParam(GetGWorldPixMap(world), &pb);
    std::printf("row bytes %d\n", int(pb.rowBytes));
    MyDisposeGWorld(world);
    return 0;
}
