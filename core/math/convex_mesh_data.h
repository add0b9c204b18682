#ifndef ZARVO_CONVEX_MESH_DATA_H
#define ZARVO_CONVEX_MESH_DATA_H

// A convex polyhedron: faces (outward plane and vertex loop), each undirected edge once,
// and the vertex positions that both index. The record owns its vectors; copies share
// buffers until one is written.

#include "core/math/plane.h"
#include "core/math/vector3.h"
#include "core/vector.h"

struct ConvexMeshData {
	struct Face {
		Plane plane;
		Vector<int> indices;
	};
	struct Edge {
		int a = 0;
		int b = 0;
	};

	Vector<Face> faces;
	Vector<Edge> edges;
	Vector<Vector3> vertices;
};

#endif // ZARVO_CONVEX_MESH_DATA_H
