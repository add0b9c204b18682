#ifndef ZARVO_CAMERA_H
#define ZARVO_CAMERA_H

// The point a viewport sees its 3D world from. A camera keeps one visual-server camera in
// step with its projection, transform, cull mask and environment; the cameras of one
// viewport compete for its current camera, which is registered with the world so that
// visibility notifiers learn who sees them. The geometric queries go between viewport
// pixels and world points from the camera's own fields and the viewport's size.

#include "core/math/camera_matrix.h"
#include "core/rid.h"
#include "core/set.h"
#include "scene/3d/spatial.h"
#include "scene/3d/spatial_velocity_tracker.h"

class Environment;

class Camera : public Spatial {
	ZARVO_CLASS(Camera, Spatial);

public:
	enum Projection : int32_t {
		PROJECTION_PERSPECTIVE,
		PROJECTION_ORTHOGONAL,
		PROJECTION_FRUSTUM
	};
	enum KeepAspect : int32_t {
		KEEP_WIDTH,
		KEEP_HEIGHT
	};
	enum DopplerTracking : int32_t {
		DOPPLER_TRACKING_DISABLED,
		DOPPLER_TRACKING_IDLE_STEP,
		DOPPLER_TRACKING_PHYSICS_STEP
	};
	// Sent by the viewport when this camera becomes or stops being its current one.
	enum {
		NOTIFICATION_BECAME_CURRENT = 50,
		NOTIFICATION_LOST_CURRENT = 51,
	};

private:
	bool force_reapply = false;
	bool current = false;
	Viewport *registered_viewport = nullptr;
	Projection projection = PROJECTION_PERSPECTIVE;
	float fov = 0;
	float size = 1;
	Vector2 frustum_offset;
	float near = 0;
	float far = 0;
	float v_offset = 0;
	float h_offset = 0;
	KeepAspect keep_aspect = KEEP_HEIGHT;
	RID server_camera;
	uint32_t cull_mask = 0xFFFFF;
	Ref<Environment> environment;
	DopplerTracking doppler_tracking = DOPPLER_TRACKING_DISABLED;
	Ref<SpatialVelocityTracker> velocity_tracker;
	// The world whose camera list (read by the 3D audio players) holds this camera.
	Ref<World> registered_world;

	// The matrix a query builds: orthogonal or perspective of the camera's own values
	// with the near distance given, for a viewport of p_size.
	CameraMatrix _make_matrix(bool p_orthogonal, const Size2 &p_size, float p_near) const;

	// The queries run in bulk (a pick per pixel, a label per unit), so the last matrix and
	// the last camera transform are kept with every value they were made from, compared
	// bit for bit: any change to one of them builds afresh, and a kept result is the one a
	// fresh build would give.
	struct MatrixKey {
		bool orthogonal = false;
		Size2 viewport_size;
		float near = 0;
		float far = 0;
		float fov = 0;
		float size = 0;
		KeepAspect keep_aspect = KEEP_HEIGHT;
	};
	struct MatrixCache {
		bool valid = false;
		bool has_half_extents = false;
		MatrixKey key;
		CameraMatrix matrix;
		Vector2 near_half_extents;
	};
	struct TransformCache {
		bool valid = false;
		Transform global;
		float h_offset = 0;
		float v_offset = 0;
		Transform camera;
	};
	mutable MatrixCache matrix_cache;
	mutable TransformCache transform_cache;
	// The kept matrix for these values, built first when they differ from the last ones.
	const CameraMatrix &_matrix(bool p_orthogonal, const Size2 &p_size, float p_near) const;
	void _rebuild_matrix(bool p_orthogonal, const Size2 &p_size, float p_near) const;
	// The near half extents of that matrix, kept beside it.
	Vector2 _near_half_extents(bool p_orthogonal, const Size2 &p_size, float p_near) const;
	Ref<World> _current_world() const;

protected:
	static void register_methods();
	void _notification(int p_what);
	void validate_property(PropertyInfo &p_property) const override;

	virtual void _request_transform_update();

public:
	// ---- Projection ----
	void set_perspective(float p_fovy_degrees, float p_z_near, float p_z_far);
	void set_orthogonal(float p_size, float p_z_near, float p_z_far);
	void set_frustum(float p_size, const Vector2 &p_offset, float p_z_near, float p_z_far);
	void _reapply_projection();
	void _sync_camera_transform();

	void set_fov(float p_fov);
	float get_fov() const { return fov; }
	void set_size(float p_size);
	float get_size() const { return size; }
	void set_znear(float p_near);
	float get_znear() const { return near; }
	void set_zfar(float p_far);
	float get_zfar() const { return far; }
	void set_frustum_offset(const Vector2 &p_offset);
	Vector2 get_frustum_offset() const { return frustum_offset; }
	void set_projection(int p_mode);
	int get_projection() const { return projection; }
	void set_keep_aspect_mode(int p_mode);
	int get_keep_aspect_mode() const { return keep_aspect; }
	void set_h_offset(float p_offset);
	float get_h_offset() const { return h_offset; }
	void set_v_offset(float p_offset);
	float get_v_offset() const { return v_offset; }
	void set_cull_mask(uint32_t p_mask);
	uint32_t get_cull_mask() const { return cull_mask; }
	void set_cull_mask_bit(int p_layer, bool p_enable);
	bool get_cull_mask_bit(int p_layer) const;
	void set_environment(const Ref<Environment> &p_environment);
	Ref<Environment> get_environment() const;
	RID get_camera_rid() const { return server_camera; }

	// ---- Current camera ----
	void make_current();
	void clear_current(bool p_enable_next = true);
	void set_current(bool p_current);
	bool is_current() const;

	// ---- Queries ----
	virtual Transform get_camera_transform() const;
	virtual Vector3 project_ray_normal(const Point2 &p_pos) const;
	virtual Vector3 project_ray_origin(const Point2 &p_pos) const;
	virtual Vector3 project_local_ray_normal(const Point2 &p_pos) const;
	virtual Point2 unproject_position(const Vector3 &p_pos) const;
	virtual Vector3 project_position(const Point2 &p_point, float p_z_depth) const;
	virtual Vector<Plane> get_frustum() const;
	bool is_position_behind(const Vector3 &p_pos) const;
	// The viewpoint and the four near-plane corners, in camera space.
	Vector<Vector3> get_near_plane_points() const;

	// ---- Doppler ----
	void set_doppler_tracking(DopplerTracking p_tracking);
	DopplerTracking get_doppler_tracking() const { return doppler_tracking; }
	// Zero while tracking is off.
	Vector3 get_doppler_tracked_velocity() const;
	Vector3 get_doppler_velocity() const { return get_doppler_tracked_velocity(); }

	Camera();
	~Camera() override;
};

// A camera behind its parent that pulls itself in along its view whenever something solid
// comes between: each step it sweeps its viewpoint and near-plane corners from the
// parent's plane to its own position. Only the transform given to the server camera and
// to the queries moves; the node's own transform stays.
class ClippedCamera : public Camera {
	ZARVO_CLASS(ClippedCamera, Camera);

public:
	enum ProcessMode : int32_t {
		CLIP_PROCESS_PHYSICS,
		CLIP_PROCESS_IDLE
	};

private:
	ProcessMode process_mode = CLIP_PROCESS_PHYSICS;
	RID clip_shape;
	float margin = 0;
	float clip_offset = 0;
	uint32_t collision_mask = 1;
	bool clip_to_areas = false;
	bool clip_to_bodies = true;
	Set<RID> exceptions;
	Vector<Vector3> near_points;

	void _clip_step();

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	void set_margin(float p_margin) { margin = p_margin; }
	float get_margin() const { return margin; }
	void set_process_mode(int p_mode);
	int get_process_mode() const { return process_mode; }
	void set_collision_mask(uint32_t p_mask) { collision_mask = p_mask; }
	uint32_t get_collision_mask() const { return collision_mask; }
	void set_collision_mask_bit(int p_bit, bool p_value);
	bool get_collision_mask_bit(int p_bit) const;
	void add_exception_rid(const RID &p_rid) { exceptions.insert(p_rid); }
	void add_exception(const Object *p_object);
	void remove_exception_rid(const RID &p_rid) { exceptions.erase(p_rid); }
	void remove_exception(const Object *p_object);
	void clear_exceptions() { exceptions.clear(); }
	void set_clip_to_areas(bool p_clip) { clip_to_areas = p_clip; }
	bool is_clip_to_areas_enabled() const { return clip_to_areas; }
	void set_clip_to_bodies(bool p_clip) { clip_to_bodies = p_clip; }
	bool is_clip_to_bodies_enabled() const { return clip_to_bodies; }
	float get_clip_offset() const { return clip_offset; }

	Transform get_camera_transform() const override;

	ClippedCamera();
	~ClippedCamera() override;
};

#endif // ZARVO_CAMERA_H
