#ifndef ZARVO_VISUAL_SERVER_GLOBALS_H
#define ZARVO_VISUAL_SERVER_GLOBALS_H

#include "core/typedefs.h"

class Rasterizer;
class RasterizerCanvas;
class RasterizerScene;
class RasterizerStorage;
class VisualServerCanvas;
class VisualServerScene;
class VisualServerViewport;

// The servers behind the visual server, shared by its parts. The raster layer sets them
// on construction and clears them on destruction.
class VisualServerGlobals {
public:
	static RasterizerStorage *storage;
	static RasterizerCanvas *canvas_render;
	static RasterizerScene *scene_render;
	static Rasterizer *rasterizer;

	static VisualServerCanvas *canvas;
	static VisualServerViewport *viewport;
	static VisualServerScene *scene;

	// Counted changes since the last drawn frame.
	static int32_t changes;
};

typedef VisualServerGlobals VSG;

#endif // ZARVO_VISUAL_SERVER_GLOBALS_H
