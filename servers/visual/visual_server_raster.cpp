#include "servers/visual/visual_server_raster.h"

void VisualServerRaster::init() {
}

void VisualServerRaster::finish() {
}
