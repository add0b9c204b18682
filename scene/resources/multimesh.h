#ifndef ZARVO_MULTIMESH_H
#define ZARVO_MULTIMESH_H

// One mesh drawn many times, each instance with its own transform and, optionally, its own
// colour and four custom values.
//
// Every per-instance write goes to the visual server's multimesh, and the resource also
// keeps a copy of what it wrote: the per-instance getters and the four stored arrays read
// that copy, so a multimesh that is loaded and saved again keeps its instances whatever
// the server keeps (the headless one keeps nothing).
//
// Bulk array layout (set_as_bulk_array), instance after instance, each instance:
// - its transform: 12 floats in 3D, the three rows of the 3x4 matrix
//   (basis row r, then origin component r, for r = 0, 1, 2); 8 floats in 2D, two rows
//   (x axis component r, y axis component r, an unused float, origin component r,
//   for r = 0, 1);
// - its colour, unless the colour format is COLOR_NONE: 4 floats r, g, b, a in
//   COLOR_FLOAT, or in COLOR_8BIT one float whose four bytes in memory are r, g, b, a,
//   each a value over 255;
// - its custom value, by the custom data format, as the colour.

#include "core/math/transform.h"
#include "core/math/transform_2d.h"
#include "core/pool_vector.h"
#include "core/resource.h"
#include "scene/resources/mesh.h"

class VisualServer;

class MultiMesh : public Resource {
	ZARVO_CLASS(MultiMesh, Resource);

public:
	// Fixed underlying types: files and scripts may hand over any number.
	enum TransformFormat : int32_t {
		TRANSFORM_2D = 0,
		TRANSFORM_3D = 1,
	};
	enum ColorFormat : int32_t {
		COLOR_NONE = 0,
		COLOR_8BIT = 1,
		COLOR_FLOAT = 2,
	};
	enum CustomDataFormat : int32_t {
		CUSTOM_DATA_NONE = 0,
		CUSTOM_DATA_8BIT = 1,
		CUSTOM_DATA_FLOAT = 2,
	};

	// The most the per-instance copy may take: a larger count is refused, so that a count
	// read from a file cannot exhaust memory.
	static constexpr int64_t MAX_INSTANCE_DATA = int64_t(1) << 30;

private:
	Ref<Mesh> mesh;
	RID multimesh;
	TransformFormat transform_format = TRANSFORM_2D;
	ColorFormat color_format = COLOR_NONE;
	CustomDataFormat custom_data_format = CUSTOM_DATA_NONE;
	int instance_count = 0;
	int visible_instance_count = -1;

	// The copy of the instances: transforms of the current transform format only;
	// colours and custom values always, since they are sent whatever their formats.
	Vector<Transform> transforms;
	Vector<Transform2D> transforms_2d;
	Vector<Color> colors;
	Vector<Color> custom_data;

	// Bytes of the copy for one instance in p_format.
	static int64_t instance_bytes(TransformFormat p_format);
	// Floats of one instance in the bulk array.
	int bulk_floats_per_instance() const;
	// The stored colour and custom data arrays, which share their checks and layout.
	void set_color_values(const PoolColorArray &p_array, Vector<Color> &r_values,
			void (VisualServer::*p_send)(RID, int, const Color &));
	PoolColorArray get_color_values(bool p_stored, const Vector<Color> &p_values) const;

protected:
	static void register_methods();

public:
	static void register_base_extension();
	String base_extension() const override { return "multimesh"; }
	RID get_rid() const override { return multimesh; }

	void set_mesh(const Ref<Mesh> &p_mesh);
	Ref<Mesh> get_mesh() const { return mesh; }

	void set_transform_format(TransformFormat p_format);
	TransformFormat get_transform_format() const { return transform_format; }
	void set_color_format(ColorFormat p_format);
	ColorFormat get_color_format() const { return color_format; }
	void set_custom_data_format(CustomDataFormat p_format);
	CustomDataFormat get_custom_data_format() const { return custom_data_format; }

	void set_instance_count(int p_count);
	int get_instance_count() const { return instance_count; }
	void set_visible_instance_count(int p_count);
	int get_visible_instance_count() const { return visible_instance_count; }

	void set_instance_transform(int p_instance, const Transform &p_transform);
	void set_instance_transform_2d(int p_instance, const Transform2D &p_transform);
	Transform get_instance_transform(int p_instance) const;
	Transform2D get_instance_transform_2d(int p_instance) const;
	void set_instance_color(int p_instance, const Color &p_color);
	Color get_instance_color(int p_instance) const;
	void set_instance_custom_data(int p_instance, const Color &p_custom_data);
	Color get_instance_custom_data(int p_instance) const;

	void set_as_bulk_array(const PoolRealArray &p_array);

	virtual AABB get_aabb() const;

	void _set_transform_array(const PoolVector3Array &p_array);
	PoolVector3Array _get_transform_array() const;
	void _set_transform_2d_array(const PoolVector2Array &p_array);
	PoolVector2Array _get_transform_2d_array() const;
	void _set_color_array(const PoolColorArray &p_array);
	PoolColorArray _get_color_array() const;
	void _set_custom_data_array(const PoolColorArray &p_array);
	PoolColorArray _get_custom_data_array() const;

	MultiMesh();
	~MultiMesh() override;
};

#endif // ZARVO_MULTIMESH_H
