/*
 * Counts the completions and keeps the last one's result, response code and body, so that a test
 * can check them once the request has ended.
 */
#pragma once

#include <string>

#include "core/class_db.h"
#include "core/object.h"
#include "core/pool_vector.h"

// Keeps what HTTPRequest's "request_completed" reports: connect it to "on_done".
class RequestCompletion : public Object {
	ZARVO_CLASS(RequestCompletion, Object);

public:
	int count = 0;
	int result = -1;
	int code = -1;
	std::string body;
	void on_done(int p_result, int p_code, const PoolStringArray &, const PoolByteArray &p_body) {
		count++;
		result = p_result;
		code = p_code;
		PoolByteArray::Read r = p_body.read();
		// Copied with its length, so zero bytes in the body are kept.
		body.assign(reinterpret_cast<const char *>(r.ptr()), size_t(p_body.size()));
	}

protected:
	static void register_methods() { ClassDB::bind_method("on_done", &RequestCompletion::on_done); }
};
