#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "support/tangent_space.h"

// Every output float of the generator, over meshes that reach each of its paths, folded
// into one digest per mesh. The digests were taken from a build known to be right: a
// change that is meant to be only faster must leave every one of them as it is.

namespace {

struct DigestCorner {
	float position[3];
	float normal[3];
	float uv[2];
};

struct DigestMesh {
	std::vector<int> face_sizes;
	std::vector<size_t> face_starts;
	std::vector<DigestCorner> corners;
	uint64_t digest = 1469598103934665603ull;
	int results = 0;
	// When set, quads answer 4 corners the first time they are asked and 3 after that.
	bool shrinking_quads = false;
	std::vector<int> asked;

	void add(std::initializer_list<DigestCorner> p_face) {
		face_starts.push_back(corners.size());
		face_sizes.push_back(int(p_face.size()));
		corners.insert(corners.end(), p_face);
	}
	void fold(const void *p_data, size_t p_size) {
		const uint8_t *bytes = static_cast<const uint8_t *>(p_data);
		for (size_t i = 0; i < p_size; i++) {
			digest = (digest ^ bytes[i]) * 1099511628211ull;
		}
	}

	static DigestMesh &of(const TangentSpaceContext *c) {
		return *static_cast<DigestMesh *>(c->user_data);
	}
	static const DigestCorner &at(const TangentSpaceContext *c, int f, int i) {
		const DigestMesh &m = of(c);
		return m.corners[m.face_starts[size_t(f)] + size_t(i)];
	}
	static int num_faces(const TangentSpaceContext *c) {
		return int(of(c).face_sizes.size());
	}
	static int num_vertices(const TangentSpaceContext *c, int f) {
		DigestMesh &m = of(c);
		const int size = m.face_sizes[size_t(f)];
		if (!m.shrinking_quads || size != 4) {
			return size;
		}
		m.asked.resize(m.face_sizes.size());
		return m.asked[size_t(f)]++ == 0 ? 4 : 3;
	}
	static void position(const TangentSpaceContext *c, float r[3], int f, int i) {
		std::memcpy(r, at(c, f, i).position, sizeof(float) * 3);
	}
	static void normal(const TangentSpaceContext *c, float r[3], int f, int i) {
		std::memcpy(r, at(c, f, i).normal, sizeof(float) * 3);
	}
	static void uv(const TangentSpaceContext *c, float r[2], int f, int i) {
		std::memcpy(r, at(c, f, i).uv, sizeof(float) * 2);
	}
	static void full(const TangentSpaceContext *c, const float t[3], const float b[3], float ms, float mt, int o, int f, int i) {
		DigestMesh &m = of(c);
		const int32_t where[2] = { f, i };
		m.fold(where, sizeof(where));
		m.fold(t, sizeof(float) * 3);
		m.fold(b, sizeof(float) * 3);
		m.fold(&ms, sizeof(ms));
		m.fold(&mt, sizeof(mt));
		m.fold(&o, sizeof(o));
		m.results++;
	}
	static void basic(const TangentSpaceContext *c, const float t[3], float sign, int f, int i) {
		DigestMesh &m = of(c);
		const int32_t where[2] = { f, i };
		m.fold(where, sizeof(where));
		m.fold(t, sizeof(float) * 3);
		m.fold(&sign, sizeof(sign));
	}

	uint64_t run() {
		static const TangentSpaceInterface api = { num_faces, num_vertices, position, normal, uv, basic, full };
		TangentSpaceContext context;
		context.interface = &api;
		context.user_data = this;
		const bool ok = generate_tangent_space(&context);
		fold(&ok, sizeof(ok));
		fold(&results, sizeof(results));
		return digest;
	}
};

DigestCorner corner(double x, double y, double z, double nx, double ny, double nz, double u, double v) {
	return { { float(x), float(y), float(z) }, { float(nx), float(ny), float(nz) }, { float(u), float(v) } };
}

// A UV sphere of triangles: its u = 0 and u = 1 columns meet along a seam and its poles
// are fans of thin triangles.
DigestMesh sphere(int p_segments, int p_rings) {
	DigestMesh m;
	auto at = [&](int i, int j) {
		const double u = double(i) / p_segments, v = double(j) / p_rings;
		const double phi = 2.0 * M_PI * u, theta = M_PI * v;
		const double x = std::sin(theta) * std::cos(phi), y = std::cos(theta), z = std::sin(theta) * std::sin(phi);
		return corner(x, y, z, x, y, z, u, v);
	};
	for (int j = 0; j < p_rings; j++) {
		for (int i = 0; i < p_segments; i++) {
			m.add({ at(i, j), at(i, j + 1), at(i + 1, j + 1) });
			m.add({ at(i, j), at(i + 1, j + 1), at(i + 1, j) });
		}
	}
	return m;
}

// A torus of quads whose uv wraps twice around the tube, so half of it is mirrored.
DigestMesh torus(int p_around, int p_tube) {
	DigestMesh m;
	auto at = [&](int i, int j) {
		const double a = 2.0 * M_PI * double(i) / p_around, b = 2.0 * M_PI * double(j) / p_tube;
		const double nx = std::cos(a) * std::cos(b), ny = std::sin(b), nz = std::sin(a) * std::cos(b);
		const double x = std::cos(a) * (1.0 + 0.3 * std::cos(b)), y = 0.3 * std::sin(b), z = std::sin(a) * (1.0 + 0.3 * std::cos(b));
		const double t = 2.0 * double(j) / p_tube;
		return corner(x, y, z, nx, ny, nz, double(i) / p_around, t <= 1.0 ? t : 2.0 - t);
	};
	for (int j = 0; j < p_tube; j++) {
		for (int i = 0; i < p_around; i++) {
			m.add({ at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1) });
		}
	}
	return m;
}

// A cube whose six faces each map the whole texture: every edge is a seam, and the
// normals split at every corner.
DigestMesh seamed_cube() {
	DigestMesh m;
	const double n[6][3] = { { 1, 0, 0 }, { -1, 0, 0 }, { 0, 1, 0 }, { 0, -1, 0 }, { 0, 0, 1 }, { 0, 0, -1 } };
	for (const auto &axis : n) {
		const double ux = axis[1] != 0 || axis[2] != 0 ? 1.0 : 0.0;
		const double u[3] = { ux, 1.0 - ux, 0.0 };
		const double v[3] = { axis[1] * u[2] - axis[2] * u[1], axis[2] * u[0] - axis[0] * u[2], axis[0] * u[1] - axis[1] * u[0] };
		auto at = [&](double s, double t) {
			return corner(axis[0] + (2 * s - 1) * u[0] + (2 * t - 1) * v[0], axis[1] + (2 * s - 1) * u[1] + (2 * t - 1) * v[1], axis[2] + (2 * s - 1) * u[2] + (2 * t - 1) * v[2], axis[0], axis[1], axis[2], s, t);
		};
		m.add({ at(0, 0), at(1, 0), at(1, 1), at(0, 1) });
	}
	return m;
}

// A bumpy grid with degenerate triangles, quads with one collapsed half, a zero-area
// texture mapping, faces that do not take part, mirrored uv patches and positions that
// are not numbers.
DigestMesh awkward(bool p_nans) {
	DigestMesh m;
	uint32_t seed = 12345u;
	auto noise = [&]() {
		seed = seed * 1664525u + 1013904223u;
		return double(seed >> 8) / double(1u << 24) - 0.5;
	};
	const int n = 12;
	std::vector<DigestCorner> grid;
	for (int j = 0; j <= n; j++) {
		for (int i = 0; i <= n; i++) {
			const double h = 0.2 * noise();
			const double len = std::sqrt(1.0 + h * h);
			grid.push_back(corner(i, j, h, -h / len * 0.5, h / len * 0.5, std::sqrt(1.0 - 0.5 * h * h / (len * len)), double(i) / n, double(j) / n));
		}
	}
	auto g = [&](int i, int j) { return grid[size_t(j * (n + 1) + i)]; };
	for (int j = 0; j < n; j++) {
		for (int i = 0; i < n; i++) {
			const int kind = (i * 7 + j * 3) % 11;
			DigestCorner a = g(i, j), b = g(i + 1, j), c = g(i + 1, j + 1), d = g(i, j + 1);
			if (kind == 1) {
				m.add({ a, b, b }); // two corners at one position
			} else if (kind == 2) {
				m.add({ a, b, c, c }); // a quad with one collapsed half
			} else if (kind == 3) {
				a.uv[0] = b.uv[0] = c.uv[0] = 0.5f; // no texture-space area
				m.add({ a, b, c });
				m.add({ a, c, d });
			} else if (kind == 4) {
				std::swap(a.uv, b.uv); // mirrored
				std::swap(c.uv, d.uv);
				m.add({ a, b, c, d });
			} else if (kind == 5) {
				m.add({ a, b }); // too few corners to take part
				m.add({ a, b, c, d, a }); // too many
			} else if (kind == 6 && p_nans) {
				b.position[1] = std::numeric_limits<float>::quiet_NaN();
				m.add({ a, b, c });
				m.add({ a, c, d });
			} else if (kind == 7 && p_nans) {
				c.position[0] = std::numeric_limits<float>::infinity();
				m.add({ a, b, c, d });
			} else {
				m.add({ a, b, c, d });
			}
		}
	}
	return m;
}

// A fan of p_count triangles winding several times around one shared corner, in three
// runs whose texture mappings are turned by 0, 90 and 180 degrees, joined by triangles with
// no texture-space area. Every triangle reaches the centre's group, whose members' tangents
// are exactly opposite between the first and last runs: its sub-groups differ.
DigestMesh turning_fan(int p_count) {
	DigestMesh m;
	const double axes[4][2] = { { 1, 0 }, { 0, 1 }, { -1, 0 }, { 0, -1 } };
	auto rim = [&](int k) {
		const double x = axes[k % 4][0], y = axes[k % 4][1];
		const int turns = k * 3 / (p_count + 1);
		double u = x, v = y;
		for (int t = 0; t < turns; t++) {
			const double swap = u;
			u = -v;
			v = swap;
		}
		// Normals lean a little more at each rim corner, so corners of one position on
		// different windings stay apart.
		const double lean = 0.001 * k, len = std::sqrt(1.0 + lean * lean);
		return corner(x, y, 0, lean / len, 0, 1.0 / len, u, v);
	};
	const DigestCorner centre = corner(0, 0, 0, 0, 0, 1, 0, 0);
	for (int k = 0; k < p_count; k++) {
		m.add({ centre, rim(k), rim(k + 1) });
	}
	return m;
}

struct DigestCase {
	const char *name;
	DigestMesh (*make)();
	uint64_t expected;
};

TEST(TangentSpaceDigest, EveryOutputFloatMatchesTheKnownDigest) {
	const DigestCase cases[] = {
		{ "sphere", [] { return sphere(48, 32); }, 0x5a97a5f1bab08e47ull },
		{ "large sphere", [] { return sphere(250, 200); }, 0x6c03deea8fdffd53ull },
		{ "torus", [] { return torus(40, 24); }, 0x24d3df8bcf29d97bull },
		{ "seamed cube", seamed_cube, 0xcb6cf29c570d57deull },
		{ "degenerate", [] { return awkward(false); }, 0xcaa6354a4655f230ull },
		{ "not numbers", [] { return awkward(true); }, 0x6803cc6a9dc44004ull },
		{ "fan of 64", [] { return turning_fan(64); }, 0x4df9c5946b9eb247ull },
		{ "fan of 65", [] { return turning_fan(65); }, 0xc393eb293bd46b2bull },
		{ "fan of 200", [] { return turning_fan(200); }, 0x925cae88eb0aa2a8ull },
		{ "quads that shrink after counting", [] {
			 DigestMesh m = torus(12, 8);
			 m.shrinking_quads = true;
			 return m;
		 },
				0xefbd3e8a4308d169ull },
	};
	for (const DigestCase &c : cases) {
		DigestMesh mesh = c.make();
		const uint64_t digest = mesh.run();
		EXPECT_EQ(c.expected, digest) << c.name << ": 0x" << std::hex << digest << "ull";
	}
}

} // namespace
