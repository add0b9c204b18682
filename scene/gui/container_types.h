#ifndef ZARVO_CONTAINER_TYPES_H
#define ZARVO_CONTAINER_TYPES_H

// Enters the layout containers and `Panel` in the class registry: the runtime, and the
// fuzz targets and benchmarks that load container scenes, register the same set.
void register_container_types();

#endif // ZARVO_CONTAINER_TYPES_H
