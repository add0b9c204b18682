/*
 * Builds one sphere in memory, hands it to the generator through a table of callbacks, and times
 * the generator against assimp and its weld step against numpy. Each benchmark puts its own copy
 * of the shared sphere behind the context's user_data, which the callbacks cast back, so that copy
 * must outlive the calls made with the context. Every round adds one CPU time per side, and the
 * medians end up as counters, where a ratio below 1 means the generator's side took less time.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <time.h>
#include <unistd.h>

#include <assimp/Importer.hpp>
#include <assimp/mesh.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include "support/tangent_space.h"

// The tangent-space generator against assimp's tangent step on one 100k-triangle UV
// sphere, and its weld against numpy's unique over the same 8-float rows. Each round
// runs both sides once, interleaved; the medians of the rounds' CPU times are compared.

namespace {

constexpr int ROUNDS = 7;

// Counts the CPU time of this process alone and not of a running child, which is why the python
// script has to time itself.
double cpu_seconds() {
	timespec ts;
	clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
	return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Takes a copy because it sorts. The list must not be empty; seven values give the fourth
// smallest, and an even count gives the upper of the middle two.
double median(std::vector<double> p_values) {
	std::sort(p_values.begin(), p_values.end());
	return p_values[p_values.size() / 2];
}

// An indexed UV sphere: 250 segments x 200 rings x 2 = 100,000 triangles.
struct Sphere {
	std::vector<float> positions, normals, uvs; // 3, 3, 2 per vertex
	std::vector<int> indices; // 3 per triangle
	std::vector<float> tangents; // 4 per corner, written by the generator

	// Makes 201 x 251 = 50,451 vertices. The last column lies on the first but has u = 1 instead
	// of 0, so the texture does not run backwards across the seam. At the poles a whole row shares
	// practically one point, which leaves one triangle of each quad there with next to no area.
	Sphere() {
		const int segments = 250, rings = 200;
		for (int j = 0; j <= rings; j++) {
			for (int i = 0; i <= segments; i++) {
				const double u = double(i) / segments, v = double(j) / rings;
				const double phi = 2.0 * M_PI * u, theta = M_PI * v;
				const double x = std::sin(theta) * std::cos(phi), y = std::cos(theta), z = std::sin(theta) * std::sin(phi);
				// The radius is 1 and the centre is the origin, so a position is also its own
				// normal.
				for (double c : { x, y, z }) {
					positions.push_back(float(c));
					normals.push_back(float(c));
				}
				uvs.push_back(float(u));
				uvs.push_back(float(v));
			}
		}
		for (int j = 0; j < rings; j++) {
			for (int i = 0; i < segments; i++) {
				// b is the vertex one ring below a. For j = 1 and i = 2, a is 253 and b is 504,
				// giving the triangles 253, 504, 505 and 253, 505, 254.
				const int a = j * (segments + 1) + i, b = a + segments + 1;
				for (int k : { a, b, b + 1, a, b + 1, a + 1 }) {
					indices.push_back(k);
				}
			}
		}
		// Sized up front because basic() writes by index and does not append.
		tangents.resize(indices.size() * 4);
	}
	int triangles() const {
		return int(indices.size() / 3);
	}
};

const Sphere &sphere() {
	static Sphere s;
	return s;
}

// The context is const but the sphere behind it is not, which lets basic() store its results
// there.
Sphere &of(const TangentSpaceContext *p_context) {
	return *static_cast<Sphere *>(p_context->user_data);
}
int num_faces(const TangentSpaceContext *c) {
	return of(c).triangles();
}
int num_vertices(const TangentSpaceContext *, int) {
	return 3;
}
// Goes from corner to vertex to float: face 2, corner 1 is entry 7 of indices, which holds vertex
// 252, so the copy starts at float 756.
void position(const TangentSpaceContext *c, float r[3], int f, int i) {
	std::memcpy(r, &of(c).positions[size_t(of(c).indices[size_t(f * 3 + i)]) * 3], sizeof(float) * 3);
}
void normal(const TangentSpaceContext *c, float r[3], int f, int i) {
	std::memcpy(r, &of(c).normals[size_t(of(c).indices[size_t(f * 3 + i)]) * 3], sizeof(float) * 3);
}
void tex_coord(const TangentSpaceContext *c, float r[2], int f, int i) {
	std::memcpy(r, &of(c).uvs[size_t(of(c).indices[size_t(f * 3 + i)]) * 2], sizeof(float) * 2);
}
// Results are kept per corner and not per vertex, so corners that share a vertex can hold
// different tangents. Face 2, corner 1 fills floats 28 to 31.
void basic(const TangentSpaceContext *c, const float t[3], float sign, int f, int i) {
	float *out = &of(c).tangents[size_t(f * 3 + i) * 4];
	std::memcpy(out, t, sizeof(float) * 3);
	out[3] = sign;
}

// The entries are matched by position, so their order must follow the struct's fields.
const TangentSpaceInterface INTERFACE = { num_faces, num_vertices, position, normal, tex_coord, basic, nullptr };

// The same sphere as an OBJ text, read once by assimp with its vertices joined.
std::string sphere_obj(const Sphere &p_sphere) {
	std::string obj;
	char line[160];
	const size_t vertices = p_sphere.positions.size() / 3;
	for (size_t v = 0; v < vertices; v++) {
		const float *p = &p_sphere.positions[v * 3], *n = &p_sphere.normals[v * 3], *t = &p_sphere.uvs[v * 2];
		// Nine significant digits are enough to bring a float back exactly. Each number takes at
		// most 15 characters, so the three lines fit the buffer.
		snprintf(line, sizeof(line), "v %.9g %.9g %.9g\nvn %.9g %.9g %.9g\nvt %.9g %.9g\n", p[0], p[1], p[2], n[0], n[1], n[2], t[0], t[1]);
		obj += line;
	}
	for (size_t k = 0; k < p_sphere.indices.size(); k += 3) {
		// OBJ counts from 1, and one number serves for position, uv and normal because the three
		// are written in step.
		const int a = p_sphere.indices[k] + 1, b = p_sphere.indices[k + 1] + 1, c = p_sphere.indices[k + 2] + 1;
		snprintf(line, sizeof(line), "f %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, b, b, b, c, c, c);
		obj += line;
	}
	return obj;
}

void BM_TangentSpaceSphereVsAssimp(benchmark::State &p_state) {
	Sphere mesh = sphere();
	const std::string obj = sphere_obj(mesh);
	Assimp::Importer importer;
	const aiScene *scene = importer.ReadFileFromMemory(obj.data(), obj.size(), aiProcess_JoinIdenticalVertices, "obj");
	// A different face count would mean that the two sides do unequal work. The importer owns the
	// scene, so it has to live as long as assimp_mesh is used.
	if (!scene || scene->mNumMeshes != 1 || scene->mMeshes[0]->mNumFaces != unsigned(mesh.triangles())) {
		p_state.SkipWithError("assimp did not read the sphere");
		return;
	}
	aiMesh *assimp_mesh = scene->mMeshes[0];
	TangentSpaceContext context;
	context.interface = &INTERFACE;
	context.user_data = &mesh;
	std::vector<double> ours, reference;
	bool ok = true;
	for (auto _ : p_state) {
		for (int round = 0; round < ROUNDS; round++) {
			double start = cpu_seconds();
			// The call stands before ok so that it still runs, and is timed, after an earlier
			// failure.
			ok = generate_tangent_space(&context) && ok;
			ours.push_back(cpu_seconds() - start);

			// The step skips meshes that have tangents: drop the last round's.
			delete[] assimp_mesh->mTangents;
			delete[] assimp_mesh->mBitangents;
			// Without the nulls, a step that made no new arrays would leave the next round freeing
			// the old ones twice, and the check below would pass on stale pointers.
			assimp_mesh->mTangents = nullptr;
			assimp_mesh->mBitangents = nullptr;
			start = cpu_seconds();
			importer.ApplyPostProcessing(aiProcess_CalcTangentSpace);
			reference.push_back(cpu_seconds() - start);
			ok = ok && assimp_mesh->mTangents != nullptr;
		}
		p_state.SetIterationTime(median(ours));
	}
	if (!ok) {
		p_state.SkipWithError("a side produced no tangents");
		return;
	}
	p_state.counters["assimp_ms"] = median(reference) * 1000.0;
	p_state.counters["ratio_assimp"] = median(ours) / median(reference);
}
// One iteration is enough because the rounds inside it do the repeating; the reported time is
// their median.
BENCHMARK(BM_TangentSpaceSphereVsAssimp)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// numpy's unique over the sphere's 300k corner rows, timed inside python (its CPU time
// for the call alone), one call per invocation so that rounds interleave.
double numpy_unique_seconds(const std::string &p_rows_path) {
	const std::string script_path = "/tmp/zarvo_bench_unique_" + std::to_string(getpid()) + ".py";
	FILE *f = fopen(script_path.c_str(), "w");
	if (!f) {
		return -1;
	}
	fputs("import sys, time\n"
		  "import numpy as np\n"
		  "rows = np.fromfile(sys.argv[1], dtype=np.float32).reshape(-1, 8)\n"
		  "start = time.process_time()\n"
		  "values, inverse = np.unique(rows, axis=0, return_inverse=True)\n"
		  "print(time.process_time() - start, len(values))\n",
			f);
	fclose(f);
	double seconds = -1;
	long unique_rows = 0;
	FILE *out = popen(("/usr/bin/python3 " + script_path + " " + p_rows_path + " 2>/dev/null").c_str(), "r");
	if (out) {
		// Both fields must parse. If python or numpy is missing, nothing is printed and the result
		// falls back to -1.
		if (fscanf(out, "%lf %ld", &seconds, &unique_rows) != 2) {
			seconds = -1;
		}
		pclose(out);
	}
	remove(script_path.c_str());
	return seconds;
}

void BM_TangentWeldVsNumpyUnique(benchmark::State &p_state) {
	Sphere mesh = sphere();
	const int triangles = mesh.triangles();
	std::vector<float> rows;
	for (int index : mesh.indices) {
		// Writes the indices out in full, one row of position, normal and uv per corner, so numpy
		// gets the values the callbacks return.
		rows.insert(rows.end(), &mesh.positions[size_t(index) * 3], &mesh.positions[size_t(index) * 3 + 3]);
		rows.insert(rows.end(), &mesh.normals[size_t(index) * 3], &mesh.normals[size_t(index) * 3 + 3]);
		rows.insert(rows.end(), &mesh.uvs[size_t(index) * 2], &mesh.uvs[size_t(index) * 2 + 2]);
	}
	const std::string rows_path = "/tmp/zarvo_bench_rows_" + std::to_string(getpid()) + ".bin";
	FILE *f = fopen(rows_path.c_str(), "wb");
	if (!f) {
		p_state.SkipWithError("cannot write the rows");
		return;
	}
	fwrite(rows.data(), sizeof(float), rows.size(), f);
	fclose(f);

	TangentSpaceContext context;
	context.interface = &INTERFACE;
	context.user_data = &mesh;
	std::vector<int32_t> list(size_t(triangles) * 3);
	std::vector<double> ours, reference;
	int distinct = 0;
	for (auto _ : p_state) {
		for (int round = 0; round < ROUNDS; round++) {
			for (int k = 0; k < triangles * 3; k++) {
				// A corner is coded as face * 4 + corner, so k = 7 becomes 2 * 4 + 1 = 9. The list
				// is filled anew before each timing because the weld works in place.
				list[size_t(k)] = (k / 3) * 4 + k % 3;
			}
			const double start = cpu_seconds();
			tangent_space_internal::weld_list(list.data(), &context, triangles);
			ours.push_back(cpu_seconds() - start);
			const double seconds = numpy_unique_seconds(rows_path);
			if (seconds < 0) {
				remove(rows_path.c_str());
				p_state.SkipWithError("python3-numpy is not available");
				return;
			}
			reference.push_back(seconds);
		}
		p_state.SetIterationTime(median(ours));
	}
	remove(rows_path.c_str());
	// Counts the different values left by the last round's weld. Sorting a copy first is needed
	// because std::unique drops only neighbouring repeats.
	std::vector<int32_t> heads(list);
	std::sort(heads.begin(), heads.end());
	distinct = int(std::unique(heads.begin(), heads.end()) - heads.begin());
	p_state.counters["distinct_corners"] = distinct;
	p_state.counters["numpy_ms"] = median(reference) * 1000.0;
	p_state.counters["ratio_numpy"] = median(ours) / median(reference);
}
BENCHMARK(BM_TangentWeldVsNumpyUnique)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
