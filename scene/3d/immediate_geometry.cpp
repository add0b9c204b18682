#include "scene/3d/immediate_geometry.h"

#include <cmath>

#include "core/class_db.h"
#include "servers/visual_server.h"

namespace {
VisualServer *vs() {
	return VisualServer::get_singleton();
}

// The largest block an engine array can allocate.
constexpr uint64_t MAX_ARRAY_BYTES = uint64_t(1) << 31;
} // namespace

ImmediateGeometry::ImmediateGeometry() {
	if (vs()) {
		im = vs()->immediate_create();
	}
	set_base(im);
}

ImmediateGeometry::~ImmediateGeometry() {
	if (vs() && im.is_valid()) {
		vs()->free(im);
	}
	cached_textures.clear();
}

void ImmediateGeometry::begin(Mesh::PrimitiveType p_primitive, const Ref<Texture> &p_texture) {
	if (vs()) {
		vs()->immediate_begin(im, VisualServer::PrimitiveType(p_primitive),
				p_texture.is_valid() ? p_texture->get_rid() : RID());
	}
	// Drawn primitives refer to the texture until they are cleared.
	if (p_texture.is_valid()) {
		cached_textures.push_back(p_texture);
	}
}

void ImmediateGeometry::set_normal(const Vector3 &p_normal) {
	if (vs()) {
		vs()->immediate_normal(im, p_normal);
	}
}

void ImmediateGeometry::set_tangent(const Plane &p_tangent) {
	if (vs()) {
		vs()->immediate_tangent(im, p_tangent);
	}
}

void ImmediateGeometry::set_color(const Color &p_color) {
	if (vs()) {
		vs()->immediate_color(im, p_color);
	}
}

void ImmediateGeometry::set_uv(const Vector2 &p_uv) {
	if (vs()) {
		vs()->immediate_uv(im, p_uv);
	}
}

void ImmediateGeometry::set_uv2(const Vector2 &p_uv2) {
	if (vs()) {
		vs()->immediate_uv2(im, p_uv2);
	}
}

void ImmediateGeometry::add_vertex(const Vector3 &p_vertex) {
	if (vs()) {
		vs()->immediate_vertex(im, p_vertex);
	}
	if (empty) {
		aabb.position = p_vertex;
		aabb.size = Vector3();
		empty = false;
	} else {
		aabb.expand_to(p_vertex);
	}
}

void ImmediateGeometry::end() {
	if (vs()) {
		vs()->immediate_end(im);
	}
}

void ImmediateGeometry::clear() {
	if (vs()) {
		vs()->immediate_clear(im);
	}
	empty = true;
	cached_textures.clear();
}

void ImmediateGeometry::add_sphere(int p_lats, int p_lons, float p_radius, bool p_add_uv) {
	// A sphere without a latitude or a longitude has no cell and no vertex. Returning here
	// keeps the outer loop from running to the largest count (and its counter past it)
	// when only the other count is huge.
	if (p_lats < 1 || p_lons < 1) {
		return;
	}
	// Six vertices a cell. A count no vertex array could hold is refused before the first
	// vertex: the loop would run for hours and its geometry could never be drawn.
	const uint64_t vertices = uint64_t(p_lats) * uint64_t(p_lons) * 6;
	ERR_FAIL_COND_MSG(vertices * sizeof(Vector3) > MAX_ARRAY_BYTES,
			"A sphere of " + String::from_int64(p_lats) + " by " + String::from_int64(p_lons) + " cells has more vertices than an array can hold.");
	const double pi = 3.141592653589793;
	for (int i = 1; i <= p_lats; i++) {
		const double lat0 = pi * (-0.5 + double(i - 1) / p_lats);
		const double z0 = std::sin(lat0);
		const double zr0 = std::cos(lat0);

		const double lat1 = pi * (-0.5 + double(i) / p_lats);
		const double z1 = std::sin(lat1);
		const double zr1 = std::cos(lat1);

		for (int j = p_lons; j >= 1; j--) {
			const double lng0 = 2 * pi * double(j - 1) / p_lons;
			const double x0 = std::cos(lng0);
			const double y0 = std::sin(lng0);

			const double lng1 = 2 * pi * double(j) / p_lons;
			const double x1 = std::cos(lng1);
			const double y1 = std::sin(lng1);

			const Vector3 v[4] = {
				Vector3(real_t(x1 * zr0), real_t(z0), real_t(y1 * zr0)),
				Vector3(real_t(x1 * zr1), real_t(z1), real_t(y1 * zr1)),
				Vector3(real_t(x0 * zr1), real_t(z1), real_t(y0 * zr1)),
				Vector3(real_t(x0 * zr0), real_t(z0), real_t(y0 * zr0)),
			};
			static const int order[6] = { 0, 1, 2, 2, 3, 0 };
			for (int k : order) {
				const Vector3 &p = v[k];
				if (p_add_uv) {
					const double u = double(std::atan2(p.x, p.z)) / pi * 0.5 + 0.5;
					const double w = double(p.y) * 0.5 + 0.5;
					set_uv(Vector2(real_t(u), real_t(w)));
					set_tangent(Plane(Vector3(-p.z, p.y, p.x), 1.0f));
				}
				set_normal(p);
				add_vertex(p * p_radius);
			}
		}
	}
}

PoolVector<Face3> ImmediateGeometry::get_faces(uint32_t) const {
	return PoolVector<Face3>();
}

void ImmediateGeometry::register_methods() {
	ClassDB::bind_method("begin", &ImmediateGeometry::begin, Ref<Texture>());
	ClassDB::bind_method("set_normal", &ImmediateGeometry::set_normal);
	ClassDB::bind_method("set_tangent", &ImmediateGeometry::set_tangent);
	ClassDB::bind_method("set_color", &ImmediateGeometry::set_color);
	ClassDB::bind_method("set_uv", &ImmediateGeometry::set_uv);
	ClassDB::bind_method("set_uv2", &ImmediateGeometry::set_uv2);
	ClassDB::bind_method("add_vertex", &ImmediateGeometry::add_vertex);
	ClassDB::bind_method("add_sphere", &ImmediateGeometry::add_sphere, true);
	ClassDB::bind_method("end", &ImmediateGeometry::end);
	ClassDB::bind_method("clear", &ImmediateGeometry::clear);
}
