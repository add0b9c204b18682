#ifndef ZARVO_LIGHT_OCCLUDER_2D_H
#define ZARVO_LIGHT_OCCLUDER_2D_H

// Shadow casters of 2D lights. An OccluderPolygon2D holds an outline and owns the server
// polygon it sends every outline change to; a LightOccluder2D owns a server occluder,
// placed on the node's canvas with its global transform and visibility and pointed at a
// polygon, which several occluders may share.

#include "core/resource.h"
#include "scene/2d/node_2d.h"
#include "servers/visual_server.h"

class OccluderPolygon2D : public Resource {
	ZARVO_CLASS(OccluderPolygon2D, Resource);

public:
	enum CullMode : int {
		CULL_DISABLED,
		CULL_CLOCKWISE,
		CULL_COUNTER_CLOCKWISE,
	};

private:
	RID server_polygon;
	PoolVector2Array polygon;
	bool closed = true;
	CullMode cull_mode = CULL_DISABLED;

protected:
	static void register_methods();

public:
	void set_polygon(const PoolVector2Array &p_polygon);
	PoolVector2Array get_polygon() const { return polygon; }
	void set_closed(bool p_closed);
	bool is_closed() const { return closed; }
	void set_cull_mode(int p_mode);
	int get_cull_mode() const { return cull_mode; }
	RID get_rid() const override { return server_polygon; }

	OccluderPolygon2D();
	~OccluderPolygon2D() override;
};

class LightOccluder2D : public Node2D {
	ZARVO_CLASS(LightOccluder2D, Node2D);

	RID server_occluder;
	Ref<OccluderPolygon2D> occluder_polygon;
	int occluder_light_mask = 1;

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	void set_occluder_polygon(const Ref<OccluderPolygon2D> &p_polygon);
	Ref<OccluderPolygon2D> get_occluder_polygon() const { return occluder_polygon; }
	void set_occluder_light_mask(int p_mask);
	int get_occluder_light_mask() const { return occluder_light_mask; }
	void _poly_changed() {}
	String get_configuration_warning() const override;

	LightOccluder2D();
	~LightOccluder2D() override;
};

#endif // ZARVO_LIGHT_OCCLUDER_2D_H
