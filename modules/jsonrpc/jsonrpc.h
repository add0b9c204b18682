#ifndef ZARVO_JSONRPC_H
#define ZARVO_JSONRPC_H

// Turns JSON-RPC 2.0 requests (single or batched) into method calls and builds the
// responses; also builds request, notification and response dictionaries for clients. The
// transport is the caller's.
//
// Only methods a target's script defines are called: request text comes from outside, and
// the engine's own methods (free, set, call, connect ...) must not be reachable from it.

#include "core/map.h"
#include "core/object.h"
#include "core/variant.h"

class JSONRPC : public Object {
	ZARVO_CLASS(JSONRPC, Object);

	// Targets by id, so that a freed target answers "Method not found" instead of being
	// called through a dangling pointer.
	Map<String, ObjectID> method_scopes;

	// A member name with its String::hash, both made once a dispatcher: every request and
	// response uses them, and their entries go in without the name being hashed again.
	struct Key {
		Variant text;
		uint32_t hash;
		explicit Key(const char *p_text);
	};
	struct Keys {
		const Key jsonrpc{ "jsonrpc" };
		const Key method{ "method" };
		const Key params{ "params" };
		const Key id{ "id" };
		const Key result{ "result" };
		const Key error{ "error" };
		const Key code{ "code" };
		const Key message{ "message" };
	};
	const Keys keys{};
	const Variant version = String("2.0");

	// The entry of a member name in a dictionary being built (an absent one goes last).
	static Variant &_member(Dictionary &p_dict, const Key &p_key);

	// The responses to a batch's requests, in order; with p_release_requests each
	// request is dropped from the batch once answered.
	Variant _process_batch(Array &p_batch, bool p_release_requests);

protected:
	static void register_methods();

public:
	enum ErrorCode {
		PARSE_ERROR = -32700,
		INVALID_REQUEST = -32600,
		METHOD_NOT_FOUND = -32601,
		INVALID_PARAMS = -32602,
		INTERNAL_ERROR = -32603,
	};

	Dictionary make_response_error(int p_code, const String &p_message, const Variant &p_id = Variant()) const;
	Dictionary make_response(const Variant &p_value, const Variant &p_id);
	Dictionary make_notification(const String &p_method, const Variant &p_params);
	Dictionary make_request(const String &p_method, const Variant &p_params, const Variant &p_id);

	Variant process_action(const Variant &p_action, bool p_process_arr_elements = false);
	String process_string(const String &p_input);

	void set_scope(const String &p_scope, Object *p_obj);

	JSONRPC() = default;
	~JSONRPC() { method_scopes.clear(); }
};

#endif // ZARVO_JSONRPC_H
