#ifndef ZARVO_VHACD_HULL_TOPOLOGY_H
#define ZARVO_VHACD_HULL_TOPOLOGY_H

// The vertex, edge and face structure of the incremental convex hull that simplifies the
// decomposer's hulls. Elements live on doubly linked circular lists whose head is the
// most recently added element.

#include "support/vhacd/hull_mesh.h"
#include "support/vhacd/inline_array.h"

#include <cstddef>
#include <cstdint>

namespace VHACD {

template <typename T>
class RingList {
public:
	struct Element {
		T data;
		Element *next = nullptr;
		Element *prev = nullptr;
	};

private:
	Element *head = nullptr;
	size_t count = 0;

public:
	RingList() {}
	RingList(const RingList &) = delete;
	RingList &operator=(const RingList &) = delete;
	~RingList() { clear(); }

	Element *get_head() const { return head; }
	// p_element must be on this list.
	void set_head(Element *p_element) { head = p_element; }
	size_t size() const { return count; }

	// Inserts after the head and becomes the head.
	Element *add(const T &p_data) {
		Element *e = new Element;
		e->data = p_data;
		if (!head) {
			e->next = e;
			e->prev = e;
		} else {
			e->next = head->next;
			e->prev = head;
			head->next->prev = e;
			head->next = e;
		}
		head = e;
		count++;
		return e;
	}
	void remove(Element *p_element) {
		if (count == 1) {
			delete head;
			head = nullptr;
			count = 0;
			return;
		}
		p_element->prev->next = p_element->next;
		p_element->next->prev = p_element->prev;
		if (p_element == head) {
			head = p_element->next;
		}
		delete p_element;
		count--;
	}
	void clear() {
		while (head) {
			remove(head);
		}
	}
};

struct HullEdge;
struct HullFace;

struct HullVertex {
	Vec3d position;
	int32_t index = 0;
	int64_t reserved = 0;
	RingList<HullEdge>::Element *edge = nullptr;
	bool on_hull = false;
	bool processed = false;
};

struct HullEdge {
	int64_t reserved = 0;
	RingList<HullFace>::Element *faces[2] = { nullptr, nullptr };
	RingList<HullVertex>::Element *vertices[2] = { nullptr, nullptr };
	RingList<HullFace>::Element *new_face = nullptr;
};

struct HullFace {
	int64_t reserved = 0;
	RingList<HullEdge>::Element *edges[3] = { nullptr, nullptr, nullptr };
	RingList<HullVertex>::Element *vertices[3] = { nullptr, nullptr, nullptr };
	bool visible = false;
};

typedef RingList<HullVertex>::Element VertexElement;
typedef RingList<HullEdge>::Element EdgeElement;
typedef RingList<HullFace>::Element FaceElement;

class TMMesh {
public:
	RingList<HullVertex> vertices;
	RingList<HullEdge> edges;
	RingList<HullFace> faces;

	TMMesh() {}
	TMMesh(const TMMesh &) = delete;
	TMMesh &operator=(const TMMesh &) = delete;
	virtual ~TMMesh();
};

class IncrementalHull {
public:
	TMMesh mesh;
	InlineArray<EdgeElement *, 64> edges_to_delete;
	InlineArray<EdgeElement *, 64> edges_to_update;
	InlineArray<FaceElement *, 64> faces_to_delete;

	// Adds one vertex per point (index = its place in p_points); false for a null array.
	bool add_points(const Vec3d *p_points, size_t p_count);
	bool purge_deleted_triangles();
	// Moves every pending new face onto its edge (over the visible side), then deletes
	// the edges marked for deletion.
	bool purge_deleted_edges();
};

} // namespace VHACD

#endif // ZARVO_VHACD_HULL_TOPOLOGY_H
