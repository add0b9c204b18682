#ifndef ZARVO_BENCH_BENCH_VISUAL_SCRIPT_REFERENCE_EXECUTOR_H
#define ZARVO_BENCH_BENCH_VISUAL_SCRIPT_REFERENCE_EXECUTOR_H

// A fairer reference for the visual script rows: a script instance whose calls do only what
// a visual function's call must do by its rules, and nothing else of the visual script
// module (no debugger levels, no call-depth limit, no yields, no error texts):
// - find the function's record by name, check the argument count;
// - reserve the call memory laid out as the visual call's (its size, Variant count and flow
//   stack taken from a visual instance of the same script), clear the sequence bits and the
//   pass stack, set flow stack entry 0, make the Variants nil and copy the arguments in;
// - per sequenced node: increment the pass number; step the data nodes it reads, in order,
//   each with its inputs and outputs pointed at their slots; point the node's own inputs
//   (the entry node: the arguments) and outputs; choose the start mode from the flow stack;
//   call its step through a virtual function; test the result's yield and exit bits and its
//   port; write the flow stack entry and the sequence bit; test the next node's sequence
//   bit and the flow stack's room and move on, or go back to the nearest pushed entry;
// - at the end destroy the Variants.

#include <benchmark/benchmark.h>

#include <alloca.h>
#include <cstring>
#include <vector>

#include "core/script_language.h"
#include "modules/visual_script/visual_script_instance.h"

namespace visual_script_reference {

typedef VisualScriptNodeInstance NI;

class Node {
public:
	int32_t sequence_index = 0;
	Node *next = nullptr; // the one output sequence port's node
	int32_t input_count = 0;
	int32_t output_count = 0;
	// Inputs then outputs: a slot of the call's Variants, or with PORT_DEFAULT_VALUE_BIT a
	// default value.
	int32_t ports[4] = { 0, 0, 0, 0 };
	// The data nodes this node reads, in the order they are stepped.
	std::vector<Node *> reads;

	virtual int step(const Variant **p_inputs, Variant **p_outputs, NI::StartMode p_mode, Variant *p_working_mem,
			Variant::CallError &r_error, String &r_error_str) = 0;
	virtual ~Node() {}
};

// The entry node: hands its arguments on.
class Entry : public Node {
public:
	int step(const Variant **p_inputs, Variant **p_outputs, NI::StartMode, Variant *, Variant::CallError &,
			String &) override {
		for (int i = 0; i < output_count; i++) {
			*p_outputs[i] = *p_inputs[i];
		}
		return 0;
	}
};

class NoOp : public Node {
public:
	int step(const Variant **, Variant **, NI::StartMode, Variant *, Variant::CallError &, String &) override { return 0; }
};

class Instance : public ScriptInstance {
public:
	StringName function;
	std::vector<Node *> nodes; // by sequence index, the entry first
	std::vector<Node *> data_nodes; // stepped only as other nodes' reads
	std::vector<Variant> defaults;
	int max_stack = 0;
	int argument_count = 0;
	int flow_stack_size = 0;
	VisualScriptInstance::CallLayout layout;

	// The sizes of p_function, a visual function of the same graph.
	void lay_out_as(const VisualScriptInstance::Function &p_function) {
		max_stack = p_function.max_stack;
		argument_count = p_function.argument_count;
		flow_stack_size = p_function.flow_stack_size;
		layout = p_function.layout;
	}

	bool set(const StringName &, const Variant &) override { return false; }
	bool get(const StringName &, Variant &) const override { return false; }
	void get_property_list(List<PropertyInfo> *) const override {}
	bool has_method(const StringName &p_method) const override { return p_method == function; }
	// One level, as a visual instance has.
	void call_all_levels(const StringName &p_method, const Variant **p_args, int p_argcount) override {
		Variant::CallError error;
		call(p_method, p_args, p_argcount, error);
	}
	void call_all_levels_reversed(const StringName &p_method, const Variant **p_args, int p_argcount) override {
		call_all_levels(p_method, p_args, p_argcount);
	}
	void notification(int) override {}
	RefPtr get_script() const override { return RefPtr(); }

	static _FORCE_INLINE_ void point(const Node *p_node, const Variant **r_inputs, Variant **r_outputs, Variant *p_stack,
			const Variant *p_defaults) {
		for (int i = 0; i < p_node->input_count; i++) {
			const int32_t port = p_node->ports[i];
			const int32_t index = port & NI::PORT_INDEX_MASK;
			r_inputs[i] = (port & NI::PORT_DEFAULT_VALUE_BIT) ? &p_defaults[index] : &p_stack[index];
		}
		for (int i = 0; i < p_node->output_count; i++) {
			r_outputs[i] = &p_stack[p_node->ports[p_node->input_count + i]];
		}
	}

	using ScriptInstance::call;
	Object *owner = nullptr;
	Object *get_owner() override { return owner; }

	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override {
		r_error.error = Variant::CallError::CALL_OK;
		if (p_method != function) {
			r_error.error = Variant::CallError::CALL_INVALID_METHOD;
			return Variant();
		}
		uint8_t *memory = static_cast<uint8_t *>(alloca(layout.total));
		memset(memory + layout.sequence_bits, 0, layout.input_args - layout.sequence_bits);
		int32_t *flow_stack = reinterpret_cast<int32_t *>(memory + layout.flow_stack);
		flow_stack[0] = nodes[0]->sequence_index;
		if (p_argcount != argument_count) {
			r_error.error = p_argcount < argument_count ? Variant::CallError::CALL_TOO_FEW_ARGUMENTS
														: Variant::CallError::CALL_TOO_MANY_ARGUMENTS;
			return Variant();
		}
		Variant *stack = reinterpret_cast<Variant *>(memory);
		for (int i = 0; i < max_stack; i++) {
			new (&stack[i]) Variant();
		}
		for (int i = 0; i < argument_count; i++) {
			stack[i] = *p_args[i];
		}
		bool *sequence_bits = reinterpret_cast<bool *>(memory + layout.sequence_bits);
		const Variant **inputs = reinterpret_cast<const Variant **>(memory + layout.input_args);
		Variant **outputs = reinterpret_cast<Variant **>(memory + layout.output_args);
		const Variant *default_values = defaults.data();
		String error_str;
		int pass = 0;
		int position = 0;
		Node *node = nodes[0];
		while (node) {
			pass++;
			bool failed = false;
			for (Node *read : node->reads) {
				point(read, inputs, outputs, stack, default_values);
				read->step(inputs, outputs, NI::START_MODE_BEGIN_SEQUENCE, nullptr, r_error, error_str);
				if (r_error.error != Variant::CallError::CALL_OK) {
					failed = true;
					break;
				}
			}
			if (failed) {
				break;
			}
			if (node == nodes[0]) {
				for (int i = 0; i < argument_count; i++) {
					inputs[i] = &stack[i];
				}
				for (int i = 0; i < node->output_count; i++) {
					outputs[i] = &stack[node->ports[node->input_count + i]];
				}
			} else {
				point(node, inputs, outputs, stack, default_values);
			}
			const NI::StartMode mode = (flow_stack[position] & NI::FLOW_PUSHED_BIT) ? NI::START_MODE_CONTINUE_SEQUENCE
																				   : NI::START_MODE_BEGIN_SEQUENCE;
			const int ret = node->step(inputs, outputs, mode, nullptr, r_error, error_str);
			if (r_error.error != Variant::CallError::CALL_OK || (ret & (NI::STEP_YIELD_BIT | NI::STEP_EXIT_FUNCTION_BIT))) {
				break;
			}
			// Each node has one output sequence port.
			if ((ret & NI::STEP_OUTPUT_MASK) != 0) {
				break;
			}
			const bool pushed = ret & NI::STEP_PUSH_STACK_BIT;
			flow_stack[position] = node->sequence_index | (pushed ? NI::FLOW_PUSHED_BIT : 0);
			sequence_bits[node->sequence_index] = pushed;
			Node *next = node->next;
			if (!next) {
				node = nullptr;
				for (int i = position; i >= 0; i--) {
					if (flow_stack[i] & NI::FLOW_PUSHED_BIT) {
						position = i;
						node = nodes[size_t(flow_stack[i] & NI::FLOW_NODE_MASK)];
						break;
					}
				}
				continue;
			}
			// Re-entering a pushed node and a full flow stack are not met here.
			if (sequence_bits[next->sequence_index] || position + 1 >= flow_stack_size) {
				break;
			}
			flow_stack[++position] = next->sequence_index;
			node = next;
		}
		benchmark::DoNotOptimize(pass);
		for (int i = 0; i < max_stack; i++) {
			stack[i].~Variant();
		}
		return Variant();
	}

	~Instance() override {
		for (Node *n : nodes) {
			delete n;
		}
		for (Node *n : data_nodes) {
			delete n;
		}
	}
};

} // namespace visual_script_reference

#endif // ZARVO_BENCH_BENCH_VISUAL_SCRIPT_REFERENCE_EXECUTOR_H
