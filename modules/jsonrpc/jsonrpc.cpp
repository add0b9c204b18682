#include "modules/jsonrpc/jsonrpc.h"

#include "core/array.h"
#include "core/array_elements.h"
#include "core/class_db.h"
#include "core/dictionary.h"
#include "core/io/json.h"
#include "core/script_language.h"
#include "core/variant_payload.h"

void JSONRPC::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_scope", &JSONRPC::set_scope);
	ClassDB::bind_method("process_action", &JSONRPC::process_action, false);
	ClassDB::bind_method("process_string", &JSONRPC::process_string);
	ClassDB::bind_method("make_request", &JSONRPC::make_request);
	ClassDB::bind_method("make_response", &JSONRPC::make_response);
	ClassDB::bind_method("make_notification", &JSONRPC::make_notification);
	ClassDB::bind_method("make_response_error", &JSONRPC::make_response_error, Variant());

	ClassDB::bind_integer_constant(cls, "ErrorCode", "PARSE_ERROR", PARSE_ERROR);
	ClassDB::bind_integer_constant(cls, "ErrorCode", "INVALID_REQUEST", INVALID_REQUEST);
	ClassDB::bind_integer_constant(cls, "ErrorCode", "METHOD_NOT_FOUND", METHOD_NOT_FOUND);
	ClassDB::bind_integer_constant(cls, "ErrorCode", "INVALID_PARAMS", INVALID_PARAMS);
	ClassDB::bind_integer_constant(cls, "ErrorCode", "INTERNAL_ERROR", INTERNAL_ERROR);
}

JSONRPC::Key::Key(const char *p_text) :
		text(String(p_text)), hash(String(p_text).hash()) {}

Variant &JSONRPC::_member(Dictionary &p_dict, const Key &p_key) {
	return p_dict.entries()->get_or_insert_text(p_key.text, p_key.hash);
}

Dictionary JSONRPC::make_request(const String &p_method, const Variant &p_params, const Variant &p_id) {
	Dictionary dict;
	_member(dict, keys.jsonrpc) = version;
	_member(dict, keys.method) = p_method;
	_member(dict, keys.params) = p_params;
	_member(dict, keys.id) = p_id;
	return dict;
}

Dictionary JSONRPC::make_notification(const String &p_method, const Variant &p_params) {
	Dictionary dict;
	_member(dict, keys.jsonrpc) = version;
	_member(dict, keys.method) = p_method;
	_member(dict, keys.params) = p_params;
	return dict;
}

Dictionary JSONRPC::make_response(const Variant &p_value, const Variant &p_id) {
	Dictionary dict;
	_member(dict, keys.jsonrpc) = version;
	_member(dict, keys.id) = p_id;
	_member(dict, keys.result) = p_value;
	return dict;
}

Dictionary JSONRPC::make_response_error(int p_code, const String &p_message, const Variant &p_id) const {
	Dictionary dict;
	_member(dict, keys.jsonrpc) = version;
	Dictionary err;
	_member(err, keys.code) = p_code;
	_member(err, keys.message) = p_message;
	_member(dict, keys.error) = err;
	_member(dict, keys.id) = p_id;
	return dict;
}

// Whether the request may call the method: the target's script must define it.
static bool is_callable_by_request(Object *p_target, const StringName &p_method) {
	if (!p_target) {
		return false;
	}
	ScriptInstance *instance = p_target->get_script_instance();
	return instance && instance->has_method(p_method);
}

Variant JSONRPC::process_action(const Variant &p_action, bool p_process_arr_elements) {
	if (p_action.get_type() == Variant::DICTIONARY) {
		// A handle of its own: making a text of a method that is an object runs that
		// object's script, which could drop the value p_action refers to.
		const Dictionary dict = p_action;
		const Variant *method_value = dict.getptr(keys.method.text);
		// A text method is taken with its handle, not converted.
		String method = !method_value ? String() : method_value->get_type() == Variant::STRING ? VariantPayload<Variant::STRING>::get(*method_value) : String(*method_value);
		if (method.begins_with("$/")) {
			return Variant();
		}

		// Made as the params' own handle or as a new array, never both: an array made
		// empty and then pointed elsewhere would be allocated only to be freed.
		const Variant *params = dict.getptr(keys.params.text);
		const bool params_array = params && params->get_type() == Variant::ARRAY;
		Array args = params_array ? Array(VariantPayload<Variant::ARRAY>::get(*params)) : Array();
		if (params && !params_array) {
			args.push_back(*params);
		}

		Object *object = this;
		const Map<String, ObjectID>::Element *scope = method_scopes.empty() ? nullptr : method_scopes.find(method.get_base_dir());
		if (scope) {
			object = ObjectDB::get_instance(scope->value());
			method = method.get_file();
		}

		Variant id;
		if (const Variant *id_value = dict.getptr(keys.id.text)) {
			id = *id_value;
		}

		// Interned once: both the check and the call look the name up.
		const StringName method_name(method);
		if (!is_callable_by_request(object, method_name)) {
			return make_response_error(METHOD_NOT_FOUND, "Method not found: " + method, id);
		}
		const Variant call_ret = object->callv(method_name, args);
		if (id.get_type() == Variant::NIL) {
			return Variant();
		}
		return make_response(call_ret, id);
	}
	if (p_action.get_type() == Variant::ARRAY && p_process_arr_elements) {
		Array arr = p_action;
		return _process_batch(arr, false);
	}
	return make_response_error(INVALID_REQUEST, "Invalid Request");
}

Variant JSONRPC::_process_batch(Array &p_batch, bool p_release_requests) {
	if (p_batch.size() == 0) {
		return make_response_error(INVALID_REQUEST, "Invalid Request");
	}
	const int count = p_batch.size();
	Array responses;
	responses.resize(count);
	for (int i = 0; i < count; i++) {
		Variant response = process_action(p_batch[i], false);
		// Moved into its place (the array is this call's own): no count changes hands.
		Variant *place = ArrayElements::writable(responses, i);
		if (place) {
			VariantWrite::move_value(*place, response);
		} else {
			responses[i] = response;
		}
		if (p_release_requests) {
			// Done with: its memory is the warmest for the next responses.
			p_batch[i] = Variant();
		}
	}
	return responses;
}

String JSONRPC::process_string(const String &p_input) {
	if (p_input.empty()) {
		return String();
	}
	Variant ret;
	Variant parsed;
	String err_str;
	int err_line = 0;
	if (JSON::parse_text(p_input, parsed, err_str, err_line) != OK) {
		ret = make_response_error(PARSE_ERROR, "Parse error");
	} else if (parsed.get_type() == Variant::ARRAY) {
		// The batch is this call's own (no one else holds the parsed values), so each
		// request can go as soon as it is answered.
		Array batch = parsed;
		parsed = Variant();
		ret = _process_batch(batch, true);
	} else {
		ret = process_action(parsed, true);
	}
	if (ret.get_type() == Variant::NIL) {
		return String();
	}
	return JSON::write_value(ret, String(), 0, true);
}

void JSONRPC::set_scope(const String &p_scope, Object *p_obj) {
	method_scopes[p_scope] = p_obj ? p_obj->get_instance_id() : ObjectID(0);
}
