/*
 * Defines the shared factory pointer, null until something assigns it.
 */
#include "servers/physics_2d/broad_phase_2d_sw.h"

BroadPhase2DSW::CreateFunction BroadPhase2DSW::create_func = nullptr;
