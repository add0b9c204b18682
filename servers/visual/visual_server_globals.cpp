/*
 * Defines the shared static pointers and the change counter, which start as null and zero, so the
 * pointers must be set before use.
 */
#include "servers/visual/visual_server_globals.h"

RasterizerStorage *VisualServerGlobals::storage = nullptr;
RasterizerCanvas *VisualServerGlobals::canvas_render = nullptr;
RasterizerScene *VisualServerGlobals::scene_render = nullptr;
Rasterizer *VisualServerGlobals::rasterizer = nullptr;

VisualServerCanvas *VisualServerGlobals::canvas = nullptr;
VisualServerViewport *VisualServerGlobals::viewport = nullptr;
VisualServerScene *VisualServerGlobals::scene = nullptr;

int32_t VisualServerGlobals::changes = 0;
