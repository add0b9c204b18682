/*
 * Runs AES over byte arrays as a session: start checks the mode and key and loads the key
 * schedule, update transforms whole blocks, and finish closes the session. The mode field doubles
 * as the session flag, with MODE_MAX meaning that none is open. In the CBC modes iv carries the
 * chaining value from one update to the next, so chunks must arrive in message order.
 */
#include "core/crypto/aes_context.h"

#include "core/class_db.h"

Error AESContext::start(Mode p_mode, PoolByteArray p_key, PoolByteArray p_iv) {
	ERR_FAIL_COND_V(mode != MODE_MAX, ERR_ALREADY_IN_USE);
	ERR_FAIL_COND_V(p_mode < 0 || p_mode >= MODE_MAX, ERR_INVALID_PARAMETER);

	// Only 16- and 32-byte keys pass: 24 bytes give 192 bits and are refused here, although the
	// underlying cipher class takes that size.
	const int key_bits = p_key.size() * 8;
	ERR_FAIL_COND_V(key_bits != 128 && key_bits != 256, ERR_INVALID_PARAMETER);

	if (p_mode == MODE_CBC_ENCRYPT || p_mode == MODE_CBC_DECRYPT) {
		ERR_FAIL_COND_V(p_iv.size() != 16, ERR_INVALID_PARAMETER);
		iv.resize(16);
		PoolByteArray::Write w = iv.write();
		PoolByteArray::Read r = p_iv.read();
		memcpy(w.ptr(), r.ptr(), 16);
	}

	PoolByteArray::Read key = p_key.read();
	if (p_mode == MODE_ECB_ENCRYPT || p_mode == MODE_CBC_ENCRYPT) {
		ctx.set_encrypt_key(key.ptr(), size_t(key_bits));
	} else {
		ctx.set_decrypt_key(key.ptr(), size_t(key_bits));
	}
	// Set last, so a start refused by the checks above leaves the session closed and can be tried
	// again.
	mode = p_mode;
	return OK;
}

PoolByteArray AESContext::update(PoolByteArray p_src) {
	ERR_FAIL_COND_V(mode < 0 || mode >= MODE_MAX, PoolByteArray());
	const int len = p_src.size();
	ERR_FAIL_COND_V(len % 16, PoolByteArray());
	if (len == 0) {
		return PoolByteArray();
	}

	PoolByteArray out;
	out.resize(len);
	PoolByteArray::Read r = p_src.read();
	PoolByteArray::Write w = out.write();
	switch (mode) {
		case MODE_ECB_ENCRYPT: {
			for (int i = 0; i < len; i += 16) {
				Error err = ctx.encrypt_ecb(r.ptr() + i, w.ptr() + i);
				ERR_FAIL_COND_V(err != OK, PoolByteArray());
			}
		} break;
		case MODE_ECB_DECRYPT: {
			for (int i = 0; i < len; i += 16) {
				Error err = ctx.decrypt_ecb(r.ptr() + i, w.ptr() + i);
				ERR_FAIL_COND_V(err != OK, PoolByteArray());
			}
		} break;
		case MODE_CBC_ENCRYPT: {
			// The cipher writes the last ciphertext block back through this pointer, so two
			// updates of 16 bytes give the same output as one of 32.
			PoolByteArray::Write state = iv.write();
			Error err = ctx.encrypt_cbc(size_t(len), state.ptr(), r.ptr(), w.ptr());
			ERR_FAIL_COND_V(err != OK, PoolByteArray());
		} break;
		case MODE_CBC_DECRYPT: {
			PoolByteArray::Write state = iv.write();
			Error err = ctx.decrypt_cbc(size_t(len), state.ptr(), r.ptr(), w.ptr());
			ERR_FAIL_COND_V(err != OK, PoolByteArray());
		} break;
		default:
			ERR_FAIL_V(PoolByteArray());
	}
	return out;
}

PoolByteArray AESContext::get_iv_state() {
	ERR_FAIL_COND_V(mode != MODE_CBC_ENCRYPT && mode != MODE_CBC_DECRYPT, PoolByteArray());
	PoolByteArray out;
	out.append_array(iv);
	return out;
}

void AESContext::finish() {
	// From here update refuses data, and start accepts a new key and mode.
	mode = MODE_MAX;
	iv.resize(0);
}

void AESContext::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("start", &AESContext::start, PoolByteArray());
	ClassDB::bind_method("update", &AESContext::update);
	ClassDB::bind_method("get_iv_state", &AESContext::get_iv_state);
	ClassDB::bind_method("finish", &AESContext::finish);

	ClassDB::bind_integer_constant(cls, "Mode", "MODE_ECB_ENCRYPT", MODE_ECB_ENCRYPT);
	ClassDB::bind_integer_constant(cls, "Mode", "MODE_ECB_DECRYPT", MODE_ECB_DECRYPT);
	ClassDB::bind_integer_constant(cls, "Mode", "MODE_CBC_ENCRYPT", MODE_CBC_ENCRYPT);
	ClassDB::bind_integer_constant(cls, "Mode", "MODE_CBC_DECRYPT", MODE_CBC_DECRYPT);
	ClassDB::bind_integer_constant(cls, "Mode", "MODE_MAX", MODE_MAX);
}
