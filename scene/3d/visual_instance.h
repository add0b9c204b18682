#ifndef ZARVO_VISUAL_INSTANCE_H
#define ZARVO_VISUAL_INSTANCE_H

// The 3D nodes that show something through the visual server. A VisualInstance owns one
// server instance for its whole life and keeps its scenario, transform, visibility and
// layers in step with the node; GeometryInstance adds the per-instance drawing settings.

#include "core/math/aabb.h"
#include "core/math/face3.h"
#include "core/pool_vector.h"
#include "scene/3d/spatial.h"
#include "scene/resources/material.h"
#include "servers/visual_server.h"

class VisualInstance : public Spatial {
	ZARVO_CLASS(VisualInstance, Spatial);

	// What a move reads first.
	RID instance;
	bool server_visible = true;
	uint32_t layers = 1;
	RID base;

	void _update_visibility();
	void _world_notification(int p_what);
	_NO_INLINE_ void _send_global_transform(VisualServer *p_server);

protected:
	static void register_methods();
	void _notification(int p_what) {
		// Moves are the common case by far: they take the short way, inline in the dispatch.
		if (likely(p_what == NOTIFICATION_TRANSFORM_CHANGED)) {
			// Both ends are calls made last, so the dispatch that inlines this keeps no frame.
			VisualServer *server = VisualServer::get_singleton();
			if (server && server_visible) {
				_send_global_transform(server);
			}
			return;
		}
		_world_notification(p_what);
	}

public:
	enum GetFacesFlags {
		FACES_SOLID = 1,
		FACES_ENCLOSING = 2,
		FACES_DYNAMIC = 4,
	};

	virtual AABB get_aabb() const = 0;
	virtual PoolVector<Face3> get_faces(uint32_t p_usage_flags) const = 0;
	// The smallest axis-aligned box, in world space, around the transformed local box.
	virtual AABB get_transformed_aabb() const;

	RID get_instance() const { return instance; }
	RID _get_visual_instance_rid() const { return instance; }
	void set_base(const RID &p_base);
	RID get_base() const { return base; }

	void set_layer_mask(uint32_t p_mask);
	uint32_t get_layer_mask() const { return layers; }
	void set_layer_mask_bit(int p_layer, bool p_enable);
	bool get_layer_mask_bit(int p_layer) const;

	VisualInstance();
	~VisualInstance() override;
};

class GeometryInstance : public VisualInstance {
	ZARVO_CLASS(GeometryInstance, VisualInstance);

public:
	enum Flags : int32_t {
		FLAG_USE_BAKED_LIGHT = 0,
		FLAG_DRAW_NEXT_FRAME_IF_VISIBLE = 1,
		FLAG_MAX = 2,
	};

	enum LightmapScale : int32_t {
		LIGHTMAP_SCALE_1X,
		LIGHTMAP_SCALE_2X,
		LIGHTMAP_SCALE_4X,
		LIGHTMAP_SCALE_8X,
		LIGHTMAP_SCALE_MAX,
	};

	enum ShadowCastingSetting : int32_t {
		SHADOW_CASTING_SETTING_OFF,
		SHADOW_CASTING_SETTING_ON,
		SHADOW_CASTING_SETTING_DOUBLE_SIDED,
		SHADOW_CASTING_SETTING_SHADOWS_ONLY,
	};

private:
	bool flags[FLAG_MAX] = { false, false };
	bool generate_lightmap = true;
	LightmapScale lightmap_scale = LIGHTMAP_SCALE_1X;
	ShadowCastingSetting shadow_casting_setting = SHADOW_CASTING_SETTING_ON;
	Ref<Material> material_override;
	float lod_min_distance = 0.0f;
	float lod_max_distance = 0.0f;
	float lod_min_hysteresis = 0.0f;
	float lod_max_hysteresis = 0.0f;
	float extra_cull_margin = 0.0f;

	void _send_draw_range();

protected:
	static void register_methods();

public:
	void set_flag(Flags p_flag, bool p_value);
	bool get_flag(Flags p_flag) const;

	void set_cast_shadows_setting(ShadowCastingSetting p_shadow_casting_setting);
	ShadowCastingSetting get_cast_shadows_setting() const { return shadow_casting_setting; }

	void set_generate_lightmap(bool p_enabled) { generate_lightmap = p_enabled; }
	bool get_generate_lightmap() { return generate_lightmap; }
	void set_lightmap_scale(LightmapScale p_scale);
	LightmapScale get_lightmap_scale() const { return lightmap_scale; }

	void set_lod_min_distance(float p_dist);
	float get_lod_min_distance() const { return lod_min_distance; }
	void set_lod_max_distance(float p_dist);
	float get_lod_max_distance() const { return lod_max_distance; }
	void set_lod_min_hysteresis(float p_dist);
	float get_lod_min_hysteresis() const { return lod_min_hysteresis; }
	void set_lod_max_hysteresis(float p_dist);
	float get_lod_max_hysteresis() const { return lod_max_hysteresis; }

	virtual void set_material_override(const Ref<Material> &p_material);
	Ref<Material> get_material_override() const { return material_override; }

	void set_extra_cull_margin(float p_margin);
	float get_extra_cull_margin() const { return extra_cull_margin; }

	void set_custom_aabb(AABB p_aabb);
};

#endif // ZARVO_VISUAL_INSTANCE_H
