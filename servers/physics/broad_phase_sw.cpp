#include "servers/physics/broad_phase_sw.h"

#include "servers/physics/broad_phase_bvh.h"

// The tree until a server chooses, so that a space made without one still works.
BroadPhaseSW::CreateFunction BroadPhaseSW::create_function = create_broad_phase_bvh;

BroadPhaseSW::~BroadPhaseSW() {}
