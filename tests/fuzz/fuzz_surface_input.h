#ifndef ZARVO_FUZZ_SURFACE_INPUT_H
#define ZARVO_FUZZ_SURFACE_INPUT_H

// Fuzz input read as surface arrays: slots of any kind and length, numbers of any bits.

#include <cstdint>
#include <cstring>

#include "core/array.h"
#include "core/pool_vector.h"
#include "core/variant.h"

namespace fuzz_surface {

struct Input {
	const uint8_t *data;
	size_t size;
	size_t at = 0;

	uint8_t byte() { return at < size ? data[at++] : 0; }
	uint32_t word() {
		uint32_t w = 0;
		for (int i = 0; i < 4; i++) {
			w |= uint32_t(byte()) << (8 * i);
		}
		return w;
	}
	// Mostly small, now and then negative or past the 16-bit index limit.
	int count() {
		const uint8_t b = byte();
		if (b == 255) {
			return -int(byte());
		}
		if (b == 254) {
			return 65530 + byte() % 12;
		}
		return b % 24;
	}
	// Any float bits, often a plain small value.
	float real() {
		const uint8_t b = byte();
		if (b & 0x80) {
			const uint32_t bits = word();
			float f;
			memcpy(&f, &bits, sizeof(f));
			return f;
		}
		return (int(b) - 64) / 16.0f;
	}
	int integer() {
		const uint8_t b = byte();
		return b & 0x80 ? int(word()) : int(b) - 8;
	}
	PoolByteArray bytes(int p_size) {
		PoolByteArray out;
		if (p_size <= 0) {
			return out;
		}
		out.resize(p_size);
		PoolByteArray::Write w = out.write();
		for (int i = 0; i < p_size; i++) {
			w[i] = byte();
		}
		return out;
	}
};

// One slot's value: nil, or a pooled array (or a plain array, or a lone number) of a
// kind and length the input chooses.
inline Variant make_slot(Input &p_in, int p_vertices) {
	const uint8_t kind = p_in.byte() % 9;
	int length = p_vertices;
	const uint8_t shape = p_in.byte();
	if (shape & 1) {
		length = p_vertices * 4;
	}
	if (shape & 2) {
		length = shape >> 3;
	}
	if (length > 70000 || length < 0) {
		length = 0;
	}
	switch (kind) {
		case 1: {
			PoolVector2Array a;
			a.resize(length);
			PoolVector2Array::Write w = a.write();
			for (int i = 0; i < length; i++) {
				w[i] = Vector2(p_in.real(), p_in.real());
			}
			w.release();
			return a;
		}
		case 2: {
			PoolVector3Array a;
			a.resize(length);
			PoolVector3Array::Write w = a.write();
			for (int i = 0; i < length; i++) {
				w[i] = Vector3(p_in.real(), p_in.real(), p_in.real());
			}
			w.release();
			return a;
		}
		case 3: {
			PoolRealArray a;
			a.resize(length);
			PoolRealArray::Write w = a.write();
			for (int i = 0; i < length; i++) {
				w[i] = p_in.real();
			}
			w.release();
			return a;
		}
		case 4: {
			PoolIntArray a;
			a.resize(length);
			PoolIntArray::Write w = a.write();
			for (int i = 0; i < length; i++) {
				w[i] = p_in.integer();
			}
			w.release();
			return a;
		}
		case 5: {
			PoolColorArray a;
			a.resize(length);
			PoolColorArray::Write w = a.write();
			for (int i = 0; i < length; i++) {
				w[i] = Color(p_in.real(), p_in.real(), p_in.real(), p_in.real());
			}
			w.release();
			return a;
		}
		case 6: {
			Array a;
			for (int i = 0; i < length && i < 64; i++) {
				a.push_back(Vector3(p_in.real(), p_in.real(), p_in.real()));
			}
			return a;
		}
		case 7:
			return p_in.integer();
		default:
			return Variant();
	}
}

inline Array make_arrays(Input &p_in, int p_slots, int p_vertices) {
	Array arrays;
	arrays.resize(p_slots);
	for (int i = 0; i < p_slots; i++) {
		arrays[i] = make_slot(p_in, p_vertices);
	}
	return arrays;
}

} // namespace fuzz_surface

#endif // ZARVO_FUZZ_SURFACE_INPUT_H
