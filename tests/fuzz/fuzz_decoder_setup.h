#ifndef ZARVO_FUZZ_DECODER_SETUP_H
#define ZARVO_FUZZ_DECODER_SETUP_H

// What a target that runs the binary decoder of values builds once, before any input's
// engine blocks are counted.

#include <cstdlib>

#include "core/class_db.h"
#include "core/io/marshalls.h"
#include "core/variant.h"

// The class registry keeps what EncodedObjectAsID registered until the process ends.
inline void fuzz_release_classes() {
	ClassDB::cleanup();
}

// An object id in the input makes an EncodedObjectAsID; the class registry's record of
// it, the object registry and the class's name are built on the first one and kept, so
// that happens here. The registry is built before the release is queued, so it is still
// there when the release runs.
inline void fuzz_decoder_setup() {
	ClassDB::class_exists("Object");
	atexit(fuzz_release_classes);
	EncodedObjectAsID::register_class();
	uint8_t id_form[12] = { 17, 0, 1, 0, 42, 0, 0, 0, 0, 0, 0, 0 };
	Variant value;
	decode_variant(value, id_form, int(sizeof(id_form)));
	int needed = 0;
	encode_variant(value, nullptr, 0, needed);
}

#endif // ZARVO_FUZZ_DECODER_SETUP_H
