// The geometry a native library does, once through the engine's table and once as plain
// C in the library (built with -O2, as such a library is): cross products then
// normalisation of 3D vectors, a 3D transform applied to a vector, and quaternion slerp.
// Each loop feeds its result into the next step, so that no call can be left out.

#include <math.h>
#include <string.h>

#include "zarvo_native_api.h"

typedef zarvo_vector3 (*zvn_v3_v3v3)(const zarvo_vector3 *, const zarvo_vector3 *);
typedef zarvo_vector3 (*zvn_v3_v3)(const zarvo_vector3 *);
typedef zarvo_vector3 (*zvn_xform)(const zarvo_transform *, const zarvo_vector3 *);
typedef zarvo_quat (*zvn_slerp)(const zarvo_quat *, const zarvo_quat *, zarvo_real);

static zarvo_vector3 v3(float p_x, float p_y, float p_z) {
	zarvo_vector3 v;
	const float f[3] = { p_x, p_y, p_z };
	memcpy(&v, f, sizeof(f));
	return v;
}

static float first(const void *p_record) {
	float f;
	memcpy(&f, p_record, sizeof(f));
	return f;
}

float zvn_bench_cross_normalize_table(const zarvo_core_api_struct *p_api, long p_count) {
	const zvn_v3_v3v3 cross = (zvn_v3_v3v3)p_api->zarvo_vector3_cross;
	const zvn_v3_v3 normalized = (zvn_v3_v3)p_api->zarvo_vector3_normalized;
	zarvo_vector3 a = v3(1, 0.5f, -0.25f), b = v3(0.1f, 1, 0.3f);
	for (long i = 0; i < p_count; i++) {
		const zarvo_vector3 c = cross(&a, &b);
		b = a;
		a = normalized(&c);
	}
	return first(&a);
}

float zvn_bench_cross_normalize_plain(long p_count) {
	float a[3] = { 1, 0.5f, -0.25f }, b[3] = { 0.1f, 1, 0.3f };
	for (long i = 0; i < p_count; i++) {
		const float c[3] = { a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0] };
		memcpy(b, a, sizeof(a));
		const float l = c[0] * c[0] + c[1] * c[1] + c[2] * c[2];
		if (l == 0) {
			a[0] = a[1] = a[2] = 0;
		} else {
			const float root = sqrtf(l);
			a[0] = c[0] / root;
			a[1] = c[1] / root;
			a[2] = c[2] / root;
		}
	}
	return a[0];
}

// A rotation about z by 0.1 with a small offset.
static void bench_transform(float *r_t) {
	const float c = cosf(0.1f), s = sinf(0.1f);
	const float t[12] = { c, -s, 0, s, c, 0, 0, 0, 1, 0.001f, 0.002f, 0.003f };
	memcpy(r_t, t, sizeof(t));
}

float zvn_bench_xform_table(const zarvo_core_api_struct *p_api, long p_count) {
	const zvn_xform xform = (zvn_xform)p_api->zarvo_transform_xform_vector3;
	float f[12];
	bench_transform(f);
	zarvo_transform t;
	memcpy(&t, f, sizeof(f));
	zarvo_vector3 v = v3(1, 2, 3);
	for (long i = 0; i < p_count; i++) {
		v = xform(&t, &v);
	}
	return first(&v);
}

float zvn_bench_xform_plain(long p_count) {
	float t[12];
	bench_transform(t);
	float v[3] = { 1, 2, 3 };
	for (long i = 0; i < p_count; i++) {
		const float r[3] = { t[0] * v[0] + t[1] * v[1] + t[2] * v[2] + t[9], t[3] * v[0] + t[4] * v[1] + t[5] * v[2] + t[10],
			t[6] * v[0] + t[7] * v[1] + t[8] * v[2] + t[11] };
		memcpy(v, r, sizeof(r));
	}
	return v[0];
}

// 1,024 pairs of unit quaternions far apart, made once: every call interpolates a pair
// of its own at a weight of its own, so neither loop can carry work from one call to the
// next, and all four components of each result are summed.
#define SLERP_PAIRS 1024
static float slerp_pairs[SLERP_PAIRS][2][4];

static void slerp_make_pairs(void) {
	if (slerp_pairs[0][0][3] != 0) {
		return;
	}
	for (int i = 0; i < SLERP_PAIRS; i++) {
		for (int k = 0; k < 2; k++) {
			const float angle = 0.5f + 0.002f * (float)i + 1.3f * (float)k;
			const float axis[3] = { cosf(0.7f * (float)i), sinf(0.7f * (float)i), 0.5f - (float)k };
			const float length = sqrtf(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
			for (int c = 0; c < 3; c++) {
				slerp_pairs[i][k][c] = axis[c] / length * sinf(angle * 0.5f);
			}
			slerp_pairs[i][k][3] = cosf(angle * 0.5f);
		}
	}
}

float zvn_bench_slerp_table(const zarvo_core_api_struct *p_api, long p_count) {
	slerp_make_pairs();
	const zvn_slerp slerp = (zvn_slerp)p_api->zarvo_quat_slerp;
	float sum = 0;
	for (long i = 0; i < p_count; i++) {
		const int pair = (int)(i & (SLERP_PAIRS - 1));
		zarvo_quat a, b;
		memcpy(&a, slerp_pairs[pair][0], sizeof(a));
		memcpy(&b, slerp_pairs[pair][1], sizeof(b));
		const zarvo_quat q = slerp(&a, &b, (float)((i * 7) & 1023) / 1024.0f);
		float f[4];
		memcpy(f, &q, sizeof(f));
		sum += f[0] + f[1] + f[2] + f[3];
	}
	return sum;
}

float zvn_bench_slerp_plain(long p_count) {
	slerp_make_pairs();
	float sum = 0;
	for (long i = 0; i < p_count; i++) {
		const int pair = (int)(i & (SLERP_PAIRS - 1));
		const float *a = slerp_pairs[pair][0];
		float b[4] = { slerp_pairs[pair][1][0], slerp_pairs[pair][1][1], slerp_pairs[pair][1][2], slerp_pairs[pair][1][3] };
		const float t = (float)((i * 7) & 1023) / 1024.0f;
		float cosom = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
		if (cosom < 0) {
			cosom = -cosom;
			for (int k = 0; k < 4; k++) {
				b[k] = -b[k];
			}
		}
		float scale0, scale1;
		if ((1.0 - cosom) > 0.00001) {
			const float omega = acosf(cosom);
			const float sinom = sinf(omega);
			scale0 = (float)(sin((1.0 - t) * omega) / sinom);
			scale1 = sinf(t * omega) / sinom;
		} else {
			scale0 = 1.0f - t;
			scale1 = t;
		}
		sum += (scale0 * a[0] + scale1 * b[0]) + (scale0 * a[1] + scale1 * b[1]) + (scale0 * a[2] + scale1 * b[2]) +
				(scale0 * a[3] + scale1 * b[3]);
	}
	return sum;
}
