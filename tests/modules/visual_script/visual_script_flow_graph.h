#ifndef ZARVO_TESTS_VISUAL_SCRIPT_FLOW_GRAPH_H
#define ZARVO_TESTS_VISUAL_SCRIPT_FLOW_GRAPH_H

// A one-function graph ("run") for driving flow-control and function nodes: value
// sources feed inputs, loggers in the sequence flow write what they saw into a log, and
// a call reports the value, the error and the reported text.

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "modules/visual_script/visual_script_language.h"
#include "tests/modules/visual_script/visual_script_run_nodes.h"
#include "tests/modules/visual_script/visual_script_test_support.h"

namespace visual_script_test {

inline Array array_of(std::initializer_list<Variant> p_values) {
	Array a;
	for (const Variant &v : p_values) {
		a.push_back(v);
	}
	return a;
}

struct FlowCall {
	Variant value;
	Variant::CallError::Error error = Variant::CallError::CALL_OK;
	std::string text; // the last report's condition, empty when none
	std::string function; // the last report's function
	int line = -1; // the last report's line: the node id for script errors
};

class FlowGraph {
	int next_id = 10;

public:
	Ref<VisualScript> script;
	Ref<VisualScriptFunction> entry;
	std::vector<std::string> log;

	explicit FlowGraph(bool p_stack_less = false) {
		script = make<VisualScript>();
		script->set_path("res://flow.vs");
		script->add_function("run");
		entry = make<VisualScriptFunction>();
		entry->stack_less = p_stack_less;
		script->add_node("run", 1, entry);
	}

	int add(const Ref<VisualScriptNode> &p_node) {
		const int id = next_id++;
		script->add_node("run", id, p_node);
		return id;
	}
	void seq(int p_from, int p_port, int p_to) { script->sequence_connect("run", p_from, p_port, p_to); }
	void data(int p_from, int p_port, int p_to, int p_to_port) {
		script->data_connect("run", p_from, p_port, p_to, p_to_port);
	}

	// A data node whose one output is p_value() each time it is read.
	int source(const std::function<Variant()> &p_value) {
		Ref<VisualScriptTestRunNode> n = make<VisualScriptTestRunNode>();
		n->sequence_outputs = 0;
		n->value_outputs = 1;
		n->step_func = [p_value](const Variant **, Variant **p_out, VisualScriptNodeInstance::StartMode, Variant *,
							   Variant::CallError &, String &) {
			*p_out[0] = p_value();
			return 0;
		};
		return add(n);
	}
	int constant(const Variant &p_value) {
		return source([p_value]() { return p_value; });
	}

	// A sequenced node that logs p_label, then ":" and the text of each input.
	int logger(const std::string &p_label, int p_inputs = 0) {
		Ref<VisualScriptTestRunNode> n = make<VisualScriptTestRunNode>();
		n->value_inputs = p_inputs;
		std::vector<std::string> *out = &log;
		n->step_func = [out, p_label, p_inputs](const Variant **p_in, Variant **, VisualScriptNodeInstance::StartMode,
							   Variant *, Variant::CallError &, String &) {
			std::string line = p_label;
			for (int i = 0; i < p_inputs; i++) {
				line += ":" + text(String(*p_in[i]));
			}
			out->push_back(line);
			return 0;
		};
		return add(n);
	}

	FlowCall call(Object *p_owner = nullptr) {
		Object *owner = p_owner ? p_owner : new_object<Object>();
		if (!p_owner) {
			owner->post_initialize();
		}
		owner->set_script(RefPtr::share(script.ptr()));
		FlowCall result;
		{
			ReportCapture capture;
			Variant::CallError error;
			result.value = owner->get_script_instance()->call("run", nullptr, 0, error);
			result.error = error.error;
			if (capture.count()) {
				result.text = capture.last().condition;
				result.function = capture.last().function;
				result.line = capture.last().line;
			}
		}
		if (p_owner) {
			owner->set_script(RefPtr());
		} else {
			free_object(owner);
		}
		return result;
	}
};

} // namespace visual_script_test

#endif // ZARVO_TESTS_VISUAL_SCRIPT_FLOW_GRAPH_H
