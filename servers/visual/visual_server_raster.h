#ifndef ZARVO_VISUAL_SERVER_RASTER_H
#define ZARVO_VISUAL_SERVER_RASTER_H

#include "servers/visual_server.h"

// The visual server on top of a rasterizer. The headless runtime's rasterizer accepts
// and discards all drawing, so starting and finishing it has nothing to set up or tear
// down; the canvas, viewport and scene servers are not built yet.
class VisualServerRaster : public VisualServer {
public:
	virtual void init() override;
	virtual void finish() override;
};

#endif // ZARVO_VISUAL_SERVER_RASTER_H
