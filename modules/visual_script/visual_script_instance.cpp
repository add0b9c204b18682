/*
 * Runs visual script graphs for one owner object. create() turns each function's graph into arrays
 * of node instances and numbered Variant slots. call() gives a call one block of memory, arranged
 * by _layout(), and _call_internal() walks the graph in it: it steps the data nodes a node reads,
 * then the node, then follows a sequence output or the flow stack. When a node yields, the block's
 * bytes move into a VisualScriptFunctionState, which later re-enters _call_internal(). So create()
 * comes before any call, and the Variants of a call belong either to the running call or to the
 * state.
 */
#include "modules/visual_script/visual_script_instance.h"

#include <alloca.h>
#include <cstring>

#include "core/class_db.h"
#include "core/os/memory.h"
#include "core/translation.h"
#include "modules/visual_script/visual_script_language.h"
#include "modules/visual_script/visual_script_nodes.h"

// The function name that instances never offer: kept for graphs made by editors.
static const char *const HIDDEN_FUNCTION = "f_312843592";

// How deep visual script calls nest on this thread, and whether a call past the limit
// stopped them: no new call then starts until the calls running at the stop have all
// returned. An engine loop between the calls (a signal with several listeners, a sort's
// comparator) would otherwise start the next call below the limit, and the recursion
// would begin anew with each one. Side by side: every call reads both.
struct CallNesting {
	// Raised by CallDepthScope around _call_internal(), for fresh and resumed calls alike.
	int depth = 0;
	// Set by call() at the limit and cleared by the next call that starts with no other running on
	// this thread.
	bool stopped = false;
};
static thread_local CallNesting nesting;

namespace {

// Adds p_count elements of p_element bytes to r_total, or returns false on overflow. After a false
// the total must not be used, so callers work on a copy or carry the result along.
bool add_size(size_t &r_total, size_t p_count, size_t p_element) {
	size_t bytes;
	if (__builtin_mul_overflow(p_count, p_element, &bytes)) {
		return false;
	}
	return !__builtin_add_overflow(r_total, bytes, &r_total);
}

// Rounds r_total up to a multiple of p_align: 13 with an alignment of 8 leaves a rest of 5, so 3
// is added and the total becomes 16. A total that already fits stays as it is.
bool align_size(size_t &r_total, size_t p_align) {
	const size_t rest = r_total % p_align;
	return rest == 0 || !__builtin_add_overflow(r_total, p_align - rest, &r_total);
}

// A local-variable node's name as its slot is keyed: blanks and control characters at
// either end do not make another variable.
// A data or sequence connection unpacked, with the names its refusals print.
struct PortLink {
	// The from side gives the value and the to side reads it.
	int from_node, from_port, to_node, to_port;
};
struct FlowLink {
	int from_node, from_output, to_node;
};

// For " hp" followed by a line break, begin stops at 1 and end at 3, which leaves "hp". A name of
// nothing but blanks comes out empty, so all such nodes of a function share one slot.
String trimmed_name(const Variant &p_name) {
	String name = p_name;
	int begin = 0;
	int end = name.length();
	while (begin < end && name[begin] <= 32) {
		begin++;
	}
	while (end > begin && name[end - 1] <= 32) {
		end--;
	}
	return name.substr(begin, end - begin);
}

} // namespace

// ---- Construction ----

void *visual_script_node_memory(VisualScriptInstance *p_instance, size_t p_bytes, size_t p_align) {
	// The result is null outside create() and whenever the block has no room, so a caller needs
	// another source of memory for those cases.
	return p_instance->_node_memory(p_bytes, p_align);
}

// Hands out the next aligned piece of the instance's block. There is no way to give a piece back:
// the whole block is freed at once in the destructor.
void *VisualScriptInstance::_node_memory(size_t p_bytes, size_t p_align) {
	if (!wiring) {
		return nullptr;
	}
	// The wish is counted even when it can't be met. The first instance has no block at all, yet
	// its total tells the next one how much to allocate.
	size_t wanted = node_block_wanted;
	if (!align_size(wanted, p_align) || !add_size(wanted, 1, p_bytes)) {
		return nullptr;
	}
	node_block_wanted = wanted;
	size_t at = node_block_used;
	// Aligning can push the offset past the end: with 97 of 100 bytes used and an alignment of 8
	// it becomes 104. That is tested before the subtraction, which would otherwise wrap around.
	if (!node_block || !align_size(at, p_align) || at > node_block_size || p_bytes > node_block_size - at) {
		return nullptr;
	}
	node_block_used = at + p_bytes;
	return node_block + at;
}

// Wires all functions of the script for this owner. Slots, ports and arrays are settled here once,
// so that a call only has to follow indices and pointers.
void VisualScriptInstance::create(const Ref<VisualScript> &p_script, Object *p_owner) {
	script = p_script;
	owner = p_owner;
	max_input_args = 0;
	max_output_args = 0;

	// The script's instances are wired alike: the block is sized from the last one made,
	// and what this one took sizes the next.
	const size_t hint = script->node_block_hint.load(std::memory_order_relaxed);
	// A hint of zero means no instance has been wired yet; nodes and arrays then get memory of
	// their own.
	if (hint) {
		node_block = static_cast<uint8_t *>(Memory::alloc_static(hint));
		node_block_size = node_block ? hint : 0;
	}
	// A destructor does this because the ERR_FAIL_COND in the node loop can leave create() early.
	// The block must stop handing out memory on that way out too.
	struct WiringScope {
		VisualScriptInstance *instance;
		~WiringScope() {
			instance->wiring = false;
			instance->script->node_block_hint.store(instance->node_block_wanted, std::memory_order_relaxed);
		}
	} wiring_scope{ this };
	wiring = true;

	// A Node gets its per-frame and input callbacks only after they are switched on, so they are
	// switched on for just those functions the script has.
	if (owner->is_class("Node")) {
		static const char *const callbacks[][2] = {
			{ "_process", "set_process" },
			{ "_physics_process", "set_physics_process" },
			{ "_input", "set_process_input" },
			{ "_unhandled_input", "set_process_unhandled_input" },
			{ "_unhandled_key_input", "set_process_unhandled_key_input" },
		};
		for (const auto &callback : callbacks) {
			if (script->functions.has(callback[0])) {
				owner->call(callback[1], true);
			}
		}
	}

	// The values live in the instance from here on; set() and get() look them up here and not in
	// the script.
	for (const Map<StringName, VisualScript::Variable>::Element *E = script->variables.front(); E; E = E->next()) {
		variables[E->key()] = E->get().default_value;
	}

	VisualScriptLanguage *language = VisualScriptLanguage::get_singleton();
	for (const Map<StringName, VisualScript::Function>::Element *VF = script->functions.front(); VF; VF = VF->next()) {
		const StringName &name = VF->key();
		// Left out of functions, so call() answers CALL_INVALID_METHOD for it.
		if (name == StringName(HIDDEN_FUNCTION)) {
			continue;
		}
		const VisualScript::Function &vsfn = VF->get();
		Function function;
		function.node = vsfn.function_id;
		// A function without a usable start node is skipped, and the others are still wired.
		if (function.node < 0) {
			if (language) {
				language->debug_break_parse(script->get_path(), 0, "No start node in function: " + String(name));
			}
			ERR_CONTINUE(function.node < 0);
		}
		// The start node carries the argument list and the stack settings, so its type is checked
		// before anything is read from it.
		Ref<VisualScriptFunction> func_node;
		if (vsfn.nodes.has(function.node)) {
			func_node = Ref<VisualScriptFunction>(Object::cast_to<VisualScriptFunction>(vsfn.nodes.find(function.node)->get().node.ptr()));
		}
		if (!func_node.is_valid()) {
			if (language) {
				language->debug_break_parse(script->get_path(), 0,
						"No VisualScriptFunction typed start node in function: " + String(name));
			}
			ERR_CONTINUE(!func_node.is_valid());
		}

		function.argument_count = func_node->arguments.size();
		int stack_size = func_node->stack_size;
		if (!func_node->stack_less) {
			// A flow stack is one int per entry: a size past the editor's range would ask
			// for memory no call has, and a negative one for less than none.
			if (stack_size > MAX_FLOW_STACK) {
				WARN_PRINT("Flow stack size " + String::from_int64(stack_size) + " of function \"" + String(name) +
						"\" is above " + String::from_int64(MAX_FLOW_STACK) + "; using " + String::from_int64(MAX_FLOW_STACK) + ".");
				stack_size = MAX_FLOW_STACK;
			} else if (stack_size < 0) {
				WARN_PRINT("Flow stack size " + String::from_int64(stack_size) + " of function \"" + String(name) +
						"\" is negative; the function runs without a flow stack.");
				stack_size = 0;
			}
		}
		function.flow_stack_size = func_node->stack_less ? 0 : stack_size;
		// The entry node gets its arguments through the same pointer array as node inputs, so the
		// array must be wide enough for them too.
		max_input_args = MAX(max_input_args, function.argument_count);
		// Slots are numbered in this order: arguments, local variables and working memory, one
		// trash slot, then connected outputs. With 2 arguments, a local variable and a node
		// needing 3 slots, the variable gets 2, the node 3 to 5, the trash slot is 6 and the first
		// connected output 7.
		int max_stack = function.argument_count;
		int sequence_index = 0;
		int pass_stack_size = 0;
		// Made anew for each function, so equal names in two functions are separate variables.
		Map<String, int> local_var_indices;
		// The function's nodes by sequence index, with their arrays while they are wired;
		// packed into one block at the end.
		LocalArray<VisualScriptNodeInstance *> function_nodes;
		LocalArray<LocalArray<VisualScriptNodeInstance *>> dependencies;
		size_t port_total = 0;
		size_t sequence_total = 0;

		for (const Map<int, VisualScript::NodeData>::Element *E = vsfn.nodes.front(); E; E = E->next()) {
			Ref<VisualScriptNode> node = E->get().node;
			// While wiring is set, a node instance can be placed in the block through
			// visual_script_node_memory(). The destructor tells the two kinds apart by address.
			VisualScriptNodeInstance *instance = node->create_instance(this);
			ERR_FAIL_COND(!instance);
			instance->graph_node = node.ptr();
			instance->id = E->key();
			instance->input_port_count = node->get_input_value_port_count();
			instance->output_port_count = node->get_output_value_port_count();
			instance->sequence_output_count = node->get_output_sequence_port_count();
			instance->pass_idx = -1;
			// Node ids can have gaps, but sequence indices run from 0 without any. That lets them
			// index function_nodes, dependencies and the sequence bits of a call directly.
			instance->sequence_index = sequence_index++;
			port_total += size_t(MAX(instance->input_port_count, 0)) + size_t(MAX(instance->output_port_count, 0));
			sequence_total += size_t(MAX(instance->sequence_output_count, 0));
			const bool local_var = node->is_class("VisualScriptLocalVar") || node->is_class("VisualScriptLocalVarSet");
			if (local_var) {
				const String name = trimmed_name(node->call("get_var_name"));
				const Map<String, int>::Element *slot = local_var_indices.find(name);
				if (slot) {
					// Getters and setters of one variable meet in this slot, which is how a value
					// written by one is seen by the other.
					instance->working_memory_index = slot->get();
				} else {
					local_var_indices[name] = max_stack;
					instance->working_memory_index = max_stack;
					max_stack++;
				}
			} else if (instance->get_working_memory_size()) {
				// The node owns a run of slots starting here. They keep their values from step to
				// step within one call, and across a yield.
				instance->working_memory_index = max_stack;
				max_stack += instance->get_working_memory_size();
			} else {
				instance->working_memory_index = -1;
			}
			max_input_args = MAX(max_input_args, instance->input_port_count);
			max_output_args = MAX(max_output_args, instance->output_port_count);
			// Keyed by node id across all functions, which is why the connection loops below first
			// ask whether the id belongs to this function.
			instances[E->key()] = instance;
			function_nodes.push_back(instance);
		}
		function.entry = instances.has(function.node) ? instances[function.node] : nullptr;

		// Both arrays get their full size before any address in them is taken, because growing
		// could move them. They end with this round of the loop, so _pack_wiring() copies them and
		// repoints the nodes.
		LocalArray<int32_t> ports;
		ports.resize(uint32_t(port_total));
		LocalArray<VisualScriptNodeInstance *> sequence_outputs;
		sequence_outputs.resize(uint32_t(sequence_total));
		dependencies.resize(function_nodes.size());
		size_t port_at = 0;
		size_t sequence_at = 0;
		for (VisualScriptNodeInstance *instance : function_nodes) {
			if (instance->input_port_count > 0) {
				instance->input_ports = &ports[uint32_t(port_at)];
				port_at += size_t(instance->input_port_count);
				// -1 marks a port that no connection has reached. The last loop over the nodes
				// replaces each remaining one.
				for (int i = 0; i < instance->input_port_count; i++) {
					instance->input_ports[i] = -1;
				}
			}
			if (instance->output_port_count > 0) {
				instance->output_ports = &ports[uint32_t(port_at)];
				port_at += size_t(instance->output_port_count);
				for (int i = 0; i < instance->output_port_count; i++) {
					instance->output_ports[i] = -1;
				}
			}
			if (instance->sequence_output_count > 0) {
				instance->sequence_outputs = &sequence_outputs[uint32_t(sequence_at)];
				sequence_at += size_t(instance->sequence_output_count);
			}
		}

		// Unconnected outputs all write to this one slot. No input is wired to it, so it doesn't
		// matter that they overwrite each other.
		function.trash_pos = max_stack++;

		for (const Set<VisualScript::DataConnection>::Element *E = vsfn.data_connections.front(); E; E = E->next()) {
			const PortLink dc = { int(E->get().from_node()), int(E->get().from_port()), int(E->get().to_node()),
				int(E->get().to_port()) };
			// Both ends must be this function's: another function's node has its own
			// sequence index and call memory.
			ERR_CONTINUE(!vsfn.nodes.has(dc.from_node));
			VisualScriptNodeInstance *from = instances[dc.from_node];
			ERR_CONTINUE(!vsfn.nodes.has(dc.to_node));
			VisualScriptNodeInstance *to = instances[dc.to_node];
			ERR_CONTINUE(dc.from_port >= from->output_port_count);
			ERR_CONTINUE(dc.to_port >= to->input_port_count);
			// An output gets its slot with its first connection, and later connections reuse it.
			// One output read by three nodes costs one slot.
			if (from->output_ports[dc.from_port] == -1) {
				from->output_ports[dc.from_port] = max_stack++;
			}
			LocalArray<VisualScriptNodeInstance *> &to_dependencies = dependencies[uint32_t(to->sequence_index)];
			// A node without sequence outputs is never reached by the flow, so its readers must
			// step it. A node with sequence outputs leaves its values in its slots when the flow
			// passes it. The find keeps a node that feeds two ports of the same reader from being
			// listed twice.
			if (from->sequence_output_count == 0 && to_dependencies.find(from) == -1) {
				if (from->pass_idx == -1) {
					from->pass_idx = pass_stack_size++;
				}
				to_dependencies.push_back(from);
			}
			// The input names the same slot as the output, so values pass between nodes without
			// being copied.
			to->input_ports[dc.to_port] = from->output_ports[dc.from_port];
		}

		for (const Set<VisualScript::SequenceConnection>::Element *E = vsfn.sequence_connections.front(); E; E = E->next()) {
			const FlowLink sc = { int(E->get().from_node()), int(E->get().from_output()), int(E->get().to_node()) };
			ERR_CONTINUE(!vsfn.nodes.has(sc.from_node));
			VisualScriptNodeInstance *from = instances[sc.from_node];
			ERR_CONTINUE(!vsfn.nodes.has(sc.to_node));
			VisualScriptNodeInstance *to = instances[sc.to_node];
			ERR_CONTINUE(sc.from_output >= from->sequence_output_count);
			// A second connection from the same output replaces the first; an output leads to one
			// node.
			from->sequence_outputs[sc.from_output] = to;
		}

		for (const Map<int, VisualScript::NodeData>::Element *F = vsfn.nodes.front(); F; F = F->next()) {
			ERR_CONTINUE(!instances.has(F->key()));
			VisualScriptNodeInstance *instance = instances[F->key()];
			for (int i = 0; i < instance->input_port_count; i++) {
				if (instance->input_ports[i] == -1) {
					// The index is the size before the push. If three defaults are stored already,
					// this port gets index 3 plus the flag bit, and the executor reads
					// default_values instead of the call's slots.
					instance->input_ports[i] = VisualScriptNodeInstance::PORT_DEFAULT_VALUE_BIT | default_values.size();
					default_values.push_back(F->get().node->get_default_input_value(i));
				}
			}
			for (int i = 0; i < instance->output_port_count; i++) {
				if (instance->output_ports[i] == -1) {
					instance->output_ports[i] = function.trash_pos;
				}
			}
		}

		// Slots are handed out up to this point, so the count is final only now.
		function.max_stack = max_stack;
		function.node_count = sequence_index;
		// The pass stack only serves nodes that walk their dependencies as they step.
		function.pass_stack_size = _pack_wiring(function, function_nodes, dependencies) ? pass_stack_size : 0;
		functions[name] = function;
	}

	// Every call's memory holds room for the widest node of any function.
	for (Map<StringName, Function>::Element *F = functions.front(); F; F = F->next()) {
		F->get().layout_valid = _layout(F->get(), F->get().layout);
	}
}

// Takes the instance off the script's list first, under the language's lock, and only then
// destroys the nodes and the memory they lie in.
VisualScriptInstance::~VisualScriptInstance() {
	VisualScriptLanguage *language = VisualScriptLanguage::get_singleton();
	if (language) {
		language->lock.lock();
	}
	if (script.is_valid()) {
		script->instances.erase(owner);
	}
	if (language) {
		language->lock.unlock();
	}
	for (Map<int, VisualScriptNodeInstance *>::Element *E = instances.front(); E; E = E->next()) {
		// A node inside the block has no allocation of its own, so only its destructor runs. Its
		// bytes go with the block below.
		if (_in_node_block(E->get())) {
			E->get()->~VisualScriptNodeInstance();
		} else {
			free_object(E->get());
		}
	}
	// The arrays go after the nodes, whose pointers lead into them.
	for (void *block : wiring_blocks) {
		Memory::free_static(block);
	}
	if (node_block) {
		Memory::free_static(node_block);
	}
}

// Copies the wiring arrays into lasting memory and points the nodes at the copies. Returns true if
// some node keeps the recursive walk, in which case calls need a pass stack.
bool VisualScriptInstance::_pack_wiring(Function &r_function, const LocalArray<VisualScriptNodeInstance *> &p_nodes,
		const LocalArray<LocalArray<VisualScriptNodeInstance *>> &p_dependencies) {
	const uint32_t count = p_nodes.size();

	// The order in which a node's step steps the data nodes it reads: each one after the
	// nodes it reads itself, each once, a node already on the way skipped (a loop in the
	// data). That is the walk the dependencies describe, made once here instead of at
	// every step. Graphs whose orders together would outgrow the graph many times over
	// (long chains read by many nodes) keep the walk for the nodes past that budget.
	LocalArray<VisualScriptNodeInstance *> orders;
	// -1 stands for no stored order, either because the node reads nothing or because the budget
	// was used up.
	LocalArray<int64_t> order_at;
	order_at.resize(count);
	LocalArray<uint32_t> order_count;
	order_count.resize(count);
	size_t edges = 0;
	for (uint32_t i = 0; i < count; i++) {
		edges += p_dependencies[i].size();
	}
	// With 10 nodes and 20 dependencies the budget is 64 * 30 + 4096 = 6016 entries. It is tested
	// before an order is begun and not within it, so the last one may run over, by fewer entries
	// than there are nodes.
	const size_t budget = 64 * (size_t(count) + edges) + 4096;
	LocalArray<uint32_t> stamp;
	stamp.resize(count);
	struct Visit {
		VisualScriptNodeInstance *node;
		uint32_t next;
	};
	LocalArray<Visit> walk;
	bool walks = false;
	for (uint32_t i = 0; i < count; i++) {
		order_at[i] = -1;
		if (!p_dependencies[i].size()) {
			continue;
		}
		if (orders.size() >= budget) {
			walks = true;
			continue;
		}
		const uint32_t start = orders.size();
		// Each starting node has its own mark, so stamps from earlier rounds count as unseen and
		// the array needn't be cleared between them.
		const uint32_t mark = i + 1;
		// An explicit stack replaces recursion, so long chains don't deepen the thread's stack. If
		// a node reads A and B, and B reads A, then A is stored first, A is skipped under B, and
		// the order is A, B.
		for (VisualScriptNodeInstance *root : p_dependencies[i]) {
			if (stamp[uint32_t(root->sequence_index)] == mark) {
				continue;
			}
			stamp[uint32_t(root->sequence_index)] = mark;
			walk.push_back({ root, 0 });
			while (walk.size()) {
				Visit &top = walk[walk.size() - 1];
				const LocalArray<VisualScriptNodeInstance *> &reads = p_dependencies[uint32_t(top.node->sequence_index)];
				if (top.next < reads.size()) {
					// The position is advanced before the push: growing walk may move its
					// elements, and top must not be used after that.
					VisualScriptNodeInstance *dependency = reads[top.next++];
					if (stamp[uint32_t(dependency->sequence_index)] != mark) {
						stamp[uint32_t(dependency->sequence_index)] = mark;
						walk.push_back({ dependency, 0 });
					}
				} else {
					// Everything this node reads has been stored or is still on the way, so the
					// node itself can follow.
					orders.push_back(top.node);
					walk.resize(walk.size() - 1);
				}
			}
		}
		order_at[i] = start;
		order_count[i] = orders.size() - start;
	}

	// One block: the pointer arrays first, then the ports.
	size_t pointers = count + orders.size() + edges;
	size_t ports = 0;
	for (VisualScriptNodeInstance *node : p_nodes) {
		pointers += size_t(MAX(node->sequence_output_count, 0));
		ports += size_t(MAX(node->input_port_count, 0)) + size_t(MAX(node->output_port_count, 0));
	}
	const size_t bytes = pointers * sizeof(VisualScriptNodeInstance *) + ports * sizeof(int32_t);
	// After the nodes in the instance's block where it fits; else a block of its own.
	uint8_t *block = static_cast<uint8_t *>(_node_memory(bytes ? bytes : 1, alignof(VisualScriptNodeInstance *)));
	if (!block) {
		block = static_cast<uint8_t *>(Memory::alloc_static(bytes ? bytes : 1));
		if (unlikely(!block)) {
			// The nodes point into arrays that end with the caller: no sound way on, as
			// with any growth of a wiring array that fails.
			GENERATE_TRAP();
		}
		wiring_blocks.push_back(block);
	}
	VisualScriptNodeInstance **pointer_at = reinterpret_cast<VisualScriptNodeInstance **>(block);
	int32_t *port_at = reinterpret_cast<int32_t *>(block + pointers * sizeof(VisualScriptNodeInstance *));
	// Copies p_count elements to the cursor, moves the cursor past them and returns where they
	// begin. A count of zero or less copies nothing and leaves the cursor alone.
	const auto take = [](auto *&r_at, auto *p_from, int p_count) {
		auto *to = r_at;
		if (p_count > 0) {
			memcpy(to, p_from, size_t(p_count) * sizeof(*to));
		}
		r_at += MAX(p_count, 0);
		return to;
	};

	// p_nodes was filled in the order of the sequence indices, so the executor can turn an index
	// from the flow stack back into its node.
	r_function.nodes = take(pointer_at, p_nodes.ptr(), int(count));
	for (uint32_t i = 0; i < count; i++) {
		VisualScriptNodeInstance *node = p_nodes[i];
		const LocalArray<VisualScriptNodeInstance *> &reads = p_dependencies[i];
		node->dependency_count = int32_t(reads.size());
		node->dependencies = reads.size() ? take(pointer_at, reads.ptr(), int(reads.size())) : nullptr;
		if (order_at[i] >= 0) {
			node->dependency_order_count = int32_t(order_count[i]);
			node->dependency_order = take(pointer_at, &orders[uint32_t(order_at[i])], int(order_count[i]));
		} else {
			node->dependency_order_count = 0;
			node->dependency_order = nullptr;
		}
		if (node->sequence_output_count > 0) {
			node->sequence_outputs = take(pointer_at, node->sequence_outputs, node->sequence_output_count);
		}
		// A node's outputs follow its inputs: the executor reads both from input_ports.
		int32_t *node_ports = port_at;
		if (node->input_port_count > 0) {
			node->input_ports = take(port_at, node->input_ports, node->input_port_count);
		}
		if (node->output_port_count > 0) {
			node->output_ports = take(port_at, node->output_ports, node->output_port_count);
		}
		// A node with outputs but no inputs needs this as well: its input_ports then points
		// straight at its outputs, and adding an input count of 0 still finds them.
		if (node->input_port_count > 0 || node->output_port_count > 0) {
			node->input_ports = node_ports;
		}
	}
	return walks;
}

VisualScriptNodeInstance *VisualScriptInstance::get_node_instance(int p_id) const {
	const Map<int, VisualScriptNodeInstance *>::Element *E = instances.find(p_id);
	return E ? E->get() : nullptr;
}

// ---- The script interface ----

bool VisualScriptInstance::set(const StringName &p_name, const Variant &p_value) {
	// Only variables declared by the script exist here. An unknown name returns false and creates
	// nothing.
	Map<StringName, Variant>::Element *E = variables.find(p_name);
	if (!E) {
		return false;
	}
	E->get() = p_value;
	return true;
}

bool VisualScriptInstance::get(const StringName &p_name, Variant &r_ret) const {
	const Map<StringName, Variant>::Element *E = variables.find(p_name);
	if (!E) {
		return false;
	}
	r_ret = E->get();
	return true;
}

void VisualScriptInstance::get_property_list(List<PropertyInfo> *p_properties) const {
	// Names, types and the export flag come from the script, and the current values are not
	// touched. The PropertyInfo is copied, so the changes below don't reach the script.
	for (const Map<StringName, VisualScript::Variable>::Element *E = script->variables.front(); E; E = E->next()) {
		if (!E->get()._export) {
			continue;
		}
		PropertyInfo p = E->get().info;
		p.name = String(E->key());
		p.usage |= PROPERTY_USAGE_SCRIPT_VARIABLE;
		p_properties->push_back(p);
	}
}

Variant::Type VisualScriptInstance::get_property_type(const StringName &p_name, bool *r_is_valid) const {
	// An unknown name reports an error and gives NIL, with r_is_valid set to false where the
	// caller passed one.
	const Map<StringName, VisualScript::Variable>::Element *E = script->variables.find(p_name);
	if (!E) {
		if (r_is_valid) {
			*r_is_valid = false;
		}
		ERR_FAIL_V(Variant::NIL);
	}
	if (r_is_valid) {
		*r_is_valid = true;
	}
	return E->get().info.type;
}

bool VisualScriptInstance::has_method(const StringName &p_method) const {
	if (p_method == StringName(HIDDEN_FUNCTION)) {
		return false;
	}
	// Asks the script, whereas call() looks in the wired functions. A function skipped in create()
	// therefore exists here but can't be called.
	return script->functions.has(p_method);
}

void VisualScriptInstance::get_method_list(List<MethodSignature> *p_list) const {
	for (const Map<StringName, VisualScript::Function>::Element *E = script->functions.front(); E; E = E->next()) {
		if (E->key() == StringName(HIDDEN_FUNCTION)) {
			continue;
		}
		p_list->push_back(script->_function_signature(E->key(), true));
	}
}

void VisualScriptInstance::call_all_levels(const StringName &p_method, const Variant **p_args, int p_argcount) {
	Variant::CallError error;
	// There is a single level to call, so this and the reversed form do the same. The error goes
	// no further, which makes a missing method harmless.
	call(p_method, p_args, p_argcount, error);
}

void VisualScriptInstance::call_all_levels_reversed(const StringName &p_method, const Variant **p_args, int p_argcount) {
	Variant::CallError error;
	call(p_method, p_args, p_argcount, error);
}

void VisualScriptInstance::notification(int p_notification) {
	VisualScriptLanguage *language = VisualScriptLanguage::get_singleton();
	const StringName method = language ? language->notification : StringName("_notification");
	// The argument array holds a pointer to this local, which has to live until the call returns.
	const Variant what = p_notification;
	const Variant *args[1] = { &what };
	Variant::CallError error;
	call(method, args, 1, error);
}

String VisualScriptInstance::to_string(bool *r_valid) {
	// r_valid becomes true only if the script has the function, the call succeeds and the result
	// is a String. Otherwise the returned text is empty.
	if (has_method("_to_string")) {
		Variant::CallError error;
		const Variant ret = call("_to_string", nullptr, 0, error);
		if (error.error != Variant::CallError::CALL_OK) {
			if (r_valid) {
				*r_valid = false;
			}
			return String();
		}
		if (ret.get_type() != Variant::STRING) {
			if (r_valid) {
				*r_valid = false;
			}
			ERR_FAIL_V(String());
		}
		if (r_valid) {
			*r_valid = true;
		}
		return ret.operator String();
	}
	if (r_valid) {
		*r_valid = false;
	}
	return String();
}

RefPtr VisualScriptInstance::get_script() const {
	return script.is_valid() ? RefPtr::share(script.ptr()) : RefPtr();
}

int VisualScriptInstance::get_rpc_mode(const StringName &p_method) const {
	if (p_method == StringName(HIDDEN_FUNCTION)) {
		return 0;
	}
	const Map<StringName, VisualScript::Function>::Element *E = script->functions.find(p_method);
	// A missing function, one without a start node and one whose start node is of another type all
	// give mode 0.
	if (!E || E->get().function_id < 0 || !E->get().nodes.has(E->get().function_id)) {
		return 0;
	}
	const VisualScriptFunction *func = Object::cast_to<VisualScriptFunction>(
			E->get().nodes.find(E->get().function_id)->get().node.ptr());
	return func ? func->rpc_mode : 0;
}

int VisualScriptInstance::get_rset_mode(const StringName &p_variable) const {
	(void)p_variable;
	return 0;
}

ScriptLanguage *VisualScriptInstance::get_language() {
	return VisualScriptLanguage::get_singleton();
}

// ---- The executor ----

bool VisualScriptInstance::_layout(const Function &p_function, CallLayout &r_layout) const {
	// The sequence bits and the pass stack, which every call clears, lie together.
	size_t total = 0;
	// Once ok is false the remaining sums are skipped and the offsets mean nothing. The caller
	// stores the result as layout_valid, and call() refuses such a function.
	bool ok = add_size(total, size_t(p_function.max_stack), sizeof(Variant));
	r_layout.sequence_bits = total;
	ok = ok && add_size(total, size_t(p_function.node_count), 1) && align_size(total, alignof(int32_t));
	r_layout.pass_stack = total;
	ok = ok && add_size(total, size_t(p_function.pass_stack_size), sizeof(int32_t)) && align_size(total, alignof(void *));
	r_layout.input_args = total;
	ok = ok && add_size(total, size_t(max_input_args), sizeof(Variant *));
	r_layout.output_args = total;
	ok = ok && add_size(total, size_t(max_output_args), sizeof(Variant *));
	r_layout.flow_stack = total;
	ok = ok && add_size(total, size_t(p_function.flow_stack_size), sizeof(int32_t));
	r_layout.total = total;
	return ok;
}

namespace {

// Steps one data node read by another: its inputs and outputs pointed at their slots,
// always from the start. False when the step failed.
_FORCE_INLINE_ bool data_step(VisualScriptNodeInstance *p_node, const Variant **p_input_args, Variant **p_output_args,
		Variant *p_variant_stack, const Variant *p_default_values, Variant::CallError &r_error, String &r_error_str) {
	const int32_t *ports = p_node->input_ports;
	const int inputs = p_node->input_port_count;
	for (int i = 0; i < inputs; i++) {
		// The port holds a slot or default index, with one flag bit telling which. The mask takes
		// the flag off.
		const int port = ports[i];
		const int index = port & VisualScriptNodeInstance::PORT_INDEX_MASK;
		p_input_args[i] = (port & VisualScriptNodeInstance::PORT_DEFAULT_VALUE_BIT) ? &p_default_values[index] : &p_variant_stack[index];
	}
	for (int i = 0; i < p_node->output_port_count; i++) {
		p_output_args[i] = &p_variant_stack[ports[inputs + i]];
	}
	Variant *working_mem = p_node->working_memory_index >= 0 ? &p_variant_stack[p_node->working_memory_index] : nullptr;
	p_node->step(p_input_args, p_output_args, VisualScriptNodeInstance::START_MODE_BEGIN_SEQUENCE, working_mem, r_error,
			r_error_str);
	return r_error.error == Variant::CallError::CALL_OK;
}

// Steps the data nodes of an order one after another: the one that failed, or null. Kept
// out of the executor's loop, whose registers are all taken.
__attribute__((noinline)) VisualScriptNodeInstance *step_in_order(VisualScriptNodeInstance *const *p_order, int p_count,
		const Variant **p_input_args, Variant **p_output_args, Variant *p_variant_stack, const Variant *p_default_values,
		Variant::CallError &r_error, String &r_error_str) {
	// Stops at the first failure, since later nodes may read what the failed one should have
	// written.
	for (int i = 0; i < p_count; i++) {
		if (!data_step(p_order[i], p_input_args, p_output_args, p_variant_stack, p_default_values, r_error, r_error_str)) {
			return p_order[i];
		}
	}
	return nullptr;
}

} // namespace

void VisualScriptInstance::_dependency_step(VisualScriptNodeInstance *node, int p_pass, int *p_pass_stack,
		const Variant **p_input_args, Variant **p_output_args, Variant *p_variant_stack, Variant::CallError &r_error,
		String &r_error_str, VisualScriptNodeInstance **r_error_node) {
	// Only nodes that some connection reads as data have a place in the pass stack.
	ERR_FAIL_COND(node->pass_idx == -1);
	// The step of the executor numbered p_pass has already reached this node, perhaps through
	// another reader. Its outputs are in their slots.
	if (p_pass_stack[node->pass_idx] == p_pass) {
		return;
	}
	// Marked before the recursion and not after it, so a loop in the data ends at the test above.
	p_pass_stack[node->pass_idx] = p_pass;

	for (int i = 0; i < node->dependency_count; i++) {
		_dependency_step(node->dependencies[i], p_pass, p_pass_stack, p_input_args, p_output_args, p_variant_stack,
				r_error, r_error_str, r_error_node);
		if (r_error.error != Variant::CallError::CALL_OK) {
			return;
		}
	}

	// Only the node that failed is recorded. Its readers return right after the recursive call and
	// leave r_error_node alone.
	if (!data_step(node, p_input_args, p_output_args, p_variant_stack, default_values.ptr(), r_error, r_error_str)) {
		*r_error_node = node;
	}
}

namespace {

// Holds one level of the thread's call nesting for the length of a call.
struct CallDepthScope {
	CallDepthScope() { nesting.depth++; }
	~CallDepthScope() { nesting.depth--; }
};

// Holds the debugger's record of one running call, if one was made.
struct CallLevelScope {
	VisualScriptLanguage *language;
	bool entered;
	~CallLevelScope() {
		if (entered) {
			language->exit_function();
		}
	}
};

} // namespace

// Runs a call from p_node until it returns, fails or yields. p_stack must hold constructed
// Variants, as call() or a saved state provides. On return or failure they are destroyed here,
// while on a yield their bytes go to the state; the memory itself stays the caller's.
Variant VisualScriptInstance::_call_internal(const Map<StringName, Function>::Element *F, void *p_stack,
		size_t p_stack_size, VisualScriptNodeInstance *p_node, int p_flow_stack_pos, int p_pass, bool p_resuming_yield,
		Variant::CallError &r_error) {
	ERR_FAIL_COND_V(!F, Variant());
	const StringName &p_method = F->key();
	const Function *f = &F->get();
	const CallLayout &layout = f->layout;
	// A saved block is only usable if its size matches the layout, because every offset below
	// comes from it.
	ERR_FAIL_COND_V(!f->layout_valid || layout.total != p_stack_size, Variant());

	uint8_t *memory = static_cast<uint8_t *>(p_stack);
	Variant *variant_stack = reinterpret_cast<Variant *>(memory);
	bool *sequence_bits = reinterpret_cast<bool *>(memory + layout.sequence_bits);
	const Variant **input_args = reinterpret_cast<const Variant **>(memory + layout.input_args);
	Variant **output_args = reinterpret_cast<Variant **>(memory + layout.output_args);
	int32_t *flow_stack = f->flow_stack_size ? reinterpret_cast<int32_t *>(memory + layout.flow_stack) : nullptr;
	int32_t *pass_stack = reinterpret_cast<int32_t *>(memory + layout.pass_stack);
	const Variant *defaults = default_values.ptr();

	Variant return_value;
	String error_str;
	VisualScriptNodeInstance *node = p_node;
	bool error = false;
	int current_node_id = f->node;
	Variant *working_mem = nullptr;
	int flow_stack_pos = p_flow_stack_pos;
	int pass = p_pass;
	bool resuming = p_resuming_yield;

	VisualScriptLanguage *language = VisualScriptLanguage::get_singleton();
	// The debugger gets the addresses of working_mem and current_node_id, so the loop keeps its
	// view current just by assigning them. The record is dropped on every way out, a yield
	// included.
	CallLevelScope level{ language, language && language->enter_function(variant_stack, &working_mem, &F->key(), this, &current_node_id) };

	while (true) {
		// Passes start at 1 in a new call, so the zeros in a cleared pass stack mean that nothing
		// has been stepped yet.
		pass++;
		current_node_id = node->id;
		working_mem = node->working_memory_index >= 0 ? &variant_stack[node->working_memory_index] : nullptr;

		// The entry node reads no other node: its inputs are the arguments, which lie in the first
		// slots.
		if (node == f->entry) {
			for (int i = 0; i < f->argument_count; i++) {
				input_args[i] = &variant_stack[i];
			}
		} else {
			// Data nodes use the same input_args and output_args arrays as this node, so its own
			// pointers are filled in only after they have all stepped.
			if (node->dependency_order) {
				VisualScriptNodeInstance *failed = step_in_order(node->dependency_order, node->dependency_order_count,
						input_args, output_args, variant_stack, defaults, r_error, error_str);
				if (failed) {
					// Errors then name the data node that failed and not the one that reads it.
					current_node_id = failed->id;
					error = true;
				}
			} else {
				for (int i = 0; i < node->dependency_count; i++) {
					VisualScriptNodeInstance *failed = nullptr;
					_dependency_step(node->dependencies[i], pass, pass_stack, input_args, output_args, variant_stack,
							r_error, error_str, &failed);
					if (r_error.error != Variant::CallError::CALL_OK) {
						if (failed) {
							current_node_id = failed->id;
						}
						error = true;
						break;
					}
				}
			}
			if (error) {
				break;
			}
			for (int i = 0; i < node->input_port_count; i++) {
				const int index = node->input_ports[i] & VisualScriptNodeInstance::PORT_INDEX_MASK;
				if (node->input_ports[i] & VisualScriptNodeInstance::PORT_DEFAULT_VALUE_BIT) {
					input_args[i] = &defaults[index];
				} else {
					input_args[i] = &variant_stack[index];
				}
			}
		}
		const int32_t *output_ports = node->input_ports + node->input_port_count;
		for (int i = 0; i < node->output_port_count; i++) {
			output_args[i] = &variant_stack[output_ports[i]];
		}

		VisualScriptNodeInstance::StartMode start_mode;
		// Only the first step after a resume gets this mode. Nodes reached later start as usual.
		if (resuming) {
			start_mode = VisualScriptNodeInstance::START_MODE_RESUME_YIELD;
			resuming = false;
		} else if (flow_stack && (flow_stack[flow_stack_pos] & VisualScriptNodeInstance::FLOW_PUSHED_BIT)) {
			start_mode = VisualScriptNodeInstance::START_MODE_CONTINUE_SEQUENCE;
		} else {
			start_mode = VisualScriptNodeInstance::START_MODE_BEGIN_SEQUENCE;
		}

		const int ret = node->step(input_args, output_args, start_mode, working_mem, r_error, error_str);
		if (r_error.error != Variant::CallError::CALL_OK) {
			error = true;
			break;
		}

		if (ret & VisualScriptNodeInstance::STEP_YIELD_BIT) {
			// The state travels in the first working memory slot, so a node without such memory
			// has nowhere to put it.
			if (node->get_working_memory_size() == 0) {
				r_error.error = Variant::CallError::CALL_INVALID_METHOD;
				error_str = tool_tr("A node yielded without working memory, please read the docs on how to yield properly!");
				error = true;
				break;
			}
			Ref<VisualScriptFunctionState> state = Ref<VisualScriptFunctionState>::from_variant(*working_mem);
			if (!state.is_valid()) {
				r_error.error = Variant::CallError::CALL_INVALID_METHOD;
				error_str = tool_tr("Node yielded, but did not return a function state in the first working memory.");
				error = true;
				break;
			}
			// The ids let the state find out later whether the owner and its script still exist;
			// the raw pointers can't tell.
			state->instance_id = owner->get_instance_id();
			state->script_id = script->get_instance_id();
			state->instance = this;
			state->function = p_method;
			state->working_mem_index = node->working_memory_index;
			state->variant_stack_size = f->max_stack;
			state->node = node;
			state->flow_stack_pos = flow_stack_pos;
			state->stack.resize(int(p_stack_size));
			// The state takes the call's Variants over as they lie: nothing is destroyed here.
			memcpy(state->stack.ptrw(), p_stack, p_stack_size);
			state->pass = pass;
			r_error.error = Variant::CallError::CALL_OK;
			// Leaves past the destructor loop at the end. Running it would destroy Variants the
			// state now owns.
			return state;
		} else if (ret & VisualScriptNodeInstance::STEP_EXIT_FUNCTION_BIT) {
			if (node->get_working_memory_size() == 0) {
				r_error.error = Variant::CallError::CALL_INVALID_METHOD;
				error_str = tool_tr("Return value must be assigned to first element of node working memory! Fix your node please.");
				error = true;
			} else {
				// Copied out here because the slot is destroyed before the function returns.
				return_value = *working_mem;
			}
			break;
		}

		const int output = ret & VisualScriptNodeInstance::STEP_OUTPUT_MASK;
		bool do_return = false;
		bool go_back = false;
		// ret equals output when no flag is set, a plain step to the next node. A pushed node also
		// moves on, but will be continued later.
		if (ret == output || (ret & VisualScriptNodeInstance::STEP_PUSH_STACK_BIT)) {
			VisualScriptNodeInstance *next = nullptr;
			if (node->sequence_output_count) {
				// The output number comes from the node's own step, so it is checked before it
				// indexes the array.
				if (output >= node->sequence_output_count) {
					r_error.error = Variant::CallError::CALL_INVALID_METHOD;
					error_str = tool_tr("Node returned an invalid sequence output: ") + String::from_int64(output);
					error = true;
					break;
				}
				next = node->sequence_outputs[output];
			}
			if (flow_stack) {
				const bool pushed = ret & VisualScriptNodeInstance::STEP_PUSH_STACK_BIT;
				// The entry remembers whether this node waits to be continued. sequence_bits
				// repeats that per node, which answers the question for next without searching the
				// stack.
				flow_stack[flow_stack_pos] = node->sequence_index | (pushed ? VisualScriptNodeInstance::FLOW_PUSHED_BIT : 0);
				sequence_bits[node->sequence_index] = pushed;
				if (ret & VisualScriptNodeInstance::STEP_GO_BACK_BIT) {
					go_back = true;
				} else if (!next) {
					// If the node just pushed itself, the search below finds its own entry first.
					// A loop whose body isn't connected therefore still runs all its rounds.
					do_return = true;
				} else if (sequence_bits[next->sequence_index]) {
					bool found = false;
					const int top = flow_stack_pos;
					// The scan doesn't stop at a match, so the lowest matching entry is the one
					// that stays.
					for (int i = top; i >= 0; i--) {
						if ((flow_stack[i] & VisualScriptNodeInstance::FLOW_NODE_MASK) == next->sequence_index) {
							flow_stack[i] &= ~VisualScriptNodeInstance::FLOW_PUSHED_BIT;
							flow_stack_pos = i;
							found = true;
						}
					}
					sequence_bits[next->sequence_index] = false;
					// The entries above the one re-entered are left behind: their nodes no
					// longer wait to continue, or a later visit would look for them there.
					for (int i = flow_stack_pos + 1; found && i <= top; i++) {
						if (flow_stack[i] & VisualScriptNodeInstance::FLOW_PUSHED_BIT) {
							flow_stack[i] &= ~VisualScriptNodeInstance::FLOW_PUSHED_BIT;
							sequence_bits[flow_stack[i] & VisualScriptNodeInstance::FLOW_NODE_MASK] = false;
						}
					}
					if (!found) {
						r_error.error = Variant::CallError::CALL_INVALID_METHOD;
						error_str = tool_tr("Found sequence bit but not the node in the stack, report bug!");
						error = true;
						break;
					}
					node = next;
				} else {
					// With a flow stack size of 3 the last position is 2, and moving on from there
					// fails here instead of writing past the block.
					if (flow_stack_pos + 1 >= f->flow_stack_size) {
						r_error.error = Variant::CallError::CALL_INVALID_METHOD;
						error_str = tool_tr("Stack overflow with stack depth: ") + String::from_int64(f->flow_stack_size);
						error = true;
						break;
					}
					flow_stack_pos++;
					flow_stack[flow_stack_pos] = next->sequence_index;
					node = next;
				}
			} else {
				// Without a flow stack the call can only go forward, so it ends at the first
				// unconnected output.
				if (!next) {
					break;
				}
				node = next;
			}
		} else {
			// With no stack there is nothing to go back or return to, so the call is over.
			if (!flow_stack) {
				break;
			}
			// The node has finished: it loses its mark here, so the search below passes over it.
			flow_stack[flow_stack_pos] = node->sequence_index;
			sequence_bits[node->sequence_index] = false;
			if (ret & VisualScriptNodeInstance::STEP_GO_BACK_BIT) {
				go_back = true;
			} else {
				do_return = true;
			}
		}

		if (go_back) {
			// Going back means one entry down, whether or not that node is marked as pushed. From
			// the bottom entry the call ends.
			if (flow_stack_pos == 0) {
				break;
			}
			flow_stack_pos--;
			node = f->nodes[flow_stack[flow_stack_pos] & VisualScriptNodeInstance::FLOW_NODE_MASK];
		} else if (do_return) {
			bool found = false;
			// Looks from the top for the nearest node waiting to continue. If there is none, the
			// flow has run out and the call ends normally.
			for (int i = flow_stack_pos; i >= 0; i--) {
				if (flow_stack[i] & VisualScriptNodeInstance::FLOW_PUSHED_BIT) {
					flow_stack_pos = i;
					node = f->nodes[flow_stack[i] & VisualScriptNodeInstance::FLOW_NODE_MASK];
					found = true;
					break;
				}
			}
			if (!found) {
				break;
			}
		}
	}

	if (error) {
		String text = error_str;
		// An invalid-method error that brought its own text is complete. Other kinds get a
		// description built from the error's fields.
		if (r_error.error != Variant::CallError::CALL_INVALID_METHOD || text.empty()) {
			if (!text.empty()) {
				text += " ";
			}
			switch (r_error.error) {
				case Variant::CallError::CALL_INVALID_METHOD:
					text += "Invalid Call.";
					break;
				case Variant::CallError::CALL_INVALID_ARGUMENT:
					// detail counts arguments from 0 while the message counts from 1, so a detail
					// of 0 prints as argument 1.
					text += "Cannot convert argument " + String::from_int64(r_error.detail + 1) + " to " +
							Variant::get_type_name(r_error.expected_type) + ".";
					break;
				case Variant::CallError::CALL_TOO_MANY_ARGUMENTS:
				case Variant::CallError::CALL_TOO_FEW_ARGUMENTS:
					text += "Expected " + String::from_int64(r_error.detail) + " arguments.";
					break;
				case Variant::CallError::CALL_INSTANCE_IS_NULL:
					text += "Base Instance is null";
					break;
				default:
					break;
			}
		}
		// The error is printed only if the debugger didn't take it.
		if (!language || !language->debug_break(text, false)) {
			const String path = script->get_path();
			report_error(String(p_method).utf8().get_data(), path.utf8().get_data(), current_node_id, text, ERR_KIND_SCRIPT);
		}
	}

	// Each slot was constructed before the call, used or not, so each one is destroyed.
	for (int i = 0; i < f->max_stack; i++) {
		variant_stack[i].~Variant();
	}
	return return_value;
}

Variant VisualScriptInstance::call(const StringName &p_method, const Variant **p_args, int p_argcount,
		Variant::CallError &r_error) {
	r_error.error = Variant::CallError::CALL_OK;
	Map<StringName, Function>::Element *F = functions.find(p_method);
	if (!F) {
		r_error.error = Variant::CallError::CALL_INVALID_METHOD;
		return Variant();
	}
	const Function *f = &F->get();

	VisualScriptLanguage *language = VisualScriptLanguage::get_singleton();
	// Without a language object there is no setting to read, and 1024 serves as the limit.
	const int max_depth = language ? language->get_max_call_depth() : 1024;
	if (unlikely(nesting.depth >= max_depth || nesting.stopped)) {
		// Still unwinding. The call gives an empty Variant with CALL_OK, so the callers return
		// without a further error from each of them.
		if (nesting.stopped && nesting.depth > 0) {
			return Variant(); // The overflow that stopped the calls was reported.
		}
		// Either no stop was in force or the depth is back at 0, so calls may start again. With a
		// limit of 1024, the call made at depth 1024 is refused, and so are all others until the
		// 1024 running ones have returned.
		nesting.stopped = false;
		if (nesting.depth >= max_depth) {
			// Calls nest on the thread's stack: past the limit a runaway recursion would
			// overflow it instead of failing.
			nesting.stopped = true;
			r_error.error = Variant::CallError::CALL_INVALID_METHOD;
			report_error(String(p_method).utf8().get_data(), script->get_path().utf8().get_data(), f->node,
					"Stack overflow with call depth: " + String::from_int64(max_depth), ERR_KIND_SCRIPT);
			return Variant();
		}
	}

	if (!f->entry) {
		r_error.error = Variant::CallError::CALL_INVALID_METHOD;
		ERR_FAIL_V(Variant());
	}
	// The count must match exactly. detail carries the expected number for the message.
	if (p_argcount < f->argument_count) {
		r_error.error = Variant::CallError::CALL_TOO_FEW_ARGUMENTS;
		r_error.detail = f->argument_count;
		return Variant();
	}
	if (p_argcount > f->argument_count) {
		r_error.error = Variant::CallError::CALL_TOO_MANY_ARGUMENTS;
		r_error.detail = f->argument_count;
		return Variant();
	}

	if (!f->layout_valid) {
		r_error.error = Variant::CallError::CALL_INVALID_METHOD;
		ERR_FAIL_V_MSG(Variant(), "The call memory of \"" + String(p_method) + "\" does not fit in memory.");
	}
	const CallLayout &layout = f->layout;
	// Small blocks come from alloca, which is cheap but lasts only until this function returns, so
	// it has to be taken here. Large ones go to the heap to spare the thread's stack.
	const bool on_heap = layout.total > MAX_STACK_CALL_MEMORY;
	void *stack = on_heap ? Memory::alloc_static(layout.total) : alloca(layout.total ? layout.total : 1);
	uint8_t *memory = static_cast<uint8_t *>(stack);
	// Clears everything from the sequence bits up to the input pointers. The other areas are
	// written before they are read.
	memset(memory + layout.sequence_bits, 0, layout.input_args - layout.sequence_bits);
	if (f->flow_stack_size) {
		// The bottom entry is the entry node without the pushed bit, which makes its first step a
		// beginning and not a continuation.
		reinterpret_cast<int32_t *>(memory + layout.flow_stack)[0] = f->entry->sequence_index;
	}
	Variant *variant_stack = reinterpret_cast<Variant *>(memory);
	for (int i = 0; i < f->max_stack; i++) {
		// The block is raw memory. Every slot must be a valid Variant before nodes assign to it
		// and before the final loop destroys it.
		new (&variant_stack[i]) Variant();
	}
	// Slots 0 up to the argument count are where the entry node looks for its inputs.
	for (int i = 0; i < f->argument_count; i++) {
		variant_stack[i] = *p_args[i];
	}

	Variant ret;
	{
		CallDepthScope depth;
		ret = _call_internal(F, stack, layout.total, f->entry, 0, 0, false, r_error);
	}
	// Only the bytes are freed: _call_internal() has destroyed the Variants or moved them into a
	// state.
	if (on_heap) {
		Memory::free_static(stack);
	}
	return ret;
}

// ---- VisualScriptFunctionState ----

void VisualScriptFunctionState::register_methods() {
	ClassDB::bind_method("connect_to_signal", &VisualScriptFunctionState::connect_to_signal);
	ClassDB::bind_method("resume", &VisualScriptFunctionState::resume, Variant());
	ClassDB::bind_method("is_valid", &VisualScriptFunctionState::is_valid);
	// Takes any number of arguments, because the signal decides how many arrive ahead of the bound
	// ones.
	ClassDB::bind_vararg_method<VisualScriptFunctionState>("_signal_callback",
			&VisualScriptFunctionState::_signal_callback, MethodSignature("_signal_callback"));
}

void VisualScriptFunctionState::connect_to_signal(Object *p_obj, const String &p_signal, const Array &p_args) {
	connect_to(p_obj, p_signal, p_args);
}

Error VisualScriptFunctionState::connect_to(Object *p_obj, const String &p_signal, const Array &p_args) {
	ERR_FAIL_NULL_V(p_obj, ERR_INVALID_PARAMETER);
	Vector<Variant> binds;
	for (int i = 0; i < p_args.size(); i++) {
		binds.push_back(p_args[i]);
	}
	// Bound last, so the callback finds the state at the end of its arguments. The reference also
	// keeps the state alive while the connection waits.
	binds.push_back(Ref<VisualScriptFunctionState>(this));
	// One shot, because a saved call can be resumed only once.
	return p_obj->connect(p_signal, this, "_signal_callback", binds, Object::CONNECT_ONESHOT);
}

VisualScriptInstance *VisualScriptFunctionState::_live_instance() const {
	// The owner is looked up by id, and the instance pointer is only compared at first. It is
	// followed only once the owner is known to hold that very instance.
	Object *owner = ObjectDB::get_instance(instance_id);
	if (!owner || owner->get_script_instance() != instance) {
		return nullptr;
	}
	// The pointer alone could be a new instance of another script at the same address.
	const Ref<VisualScript> &script = instance->get_visual_script();
	if (script.is_null() || script->get_instance_id() != script_id) {
		return nullptr;
	}
	return instance;
}

Variant VisualScriptFunctionState::_resume(const Array &p_args, Variant::CallError &r_error) {
	VisualScriptInstance *live = _live_instance();
	if (!live) {
		// Nothing can run this call any more. Its Variants go now: the yielding node's
		// working memory usually holds this very state, which would otherwise keep
		// itself alive for good.
		Ref<VisualScriptFunctionState> keep(this);
		_release_saved();
		return Variant();
	}
	// The arguments replace whatever the node left in its first working memory slot, usually this
	// state. The node picks them up there when it steps in resume mode.
	Variant *working_mem = reinterpret_cast<Variant *>(stack.ptrw()) + working_mem_index;
	*working_mem = p_args;
	// The resumed call owns the saved Variants from here on, whatever becomes of it.
	const StringName name = function;
	// An empty name marks the state as used up, so a second resume is refused and _release_saved()
	// leaves the Variants alone.
	function = StringName();
	Variant ret;
	{
		// A resumed call counts as a level too, so the calls it makes are measured against the
		// limit.
		CallDepthScope depth;
		ret = live->_call_internal(live->functions.find(name), stack.ptrw(), size_t(stack.size()), node, flow_stack_pos, pass,
				true, r_error);
	}
	// A yield into this same state sets the name again, and the saved bytes are then needed.
	// Otherwise the call has finished with the Variants, and only raw bytes are dropped.
	if (function == StringName()) {
		stack.clear(); // else the call yielded again into this same state
	}
	return ret;
}

Variant VisualScriptFunctionState::resume(const Array &p_args) {
	ERR_FAIL_COND_V(function == StringName(), Variant());
	Variant::CallError error;
	return _resume(p_args, error);
}

Variant VisualScriptFunctionState::_signal_callback(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	ERR_FAIL_COND_V(function == StringName(), Variant());
	r_error.error = Variant::CallError::CALL_OK;
	// At least the bound state must arrive, even if the signal itself has no arguments.
	if (p_argcount == 0) {
		r_error.error = Variant::CallError::CALL_TOO_FEW_ARGUMENTS;
		r_error.detail = 1;
		return Variant();
	}
	Array args;
	// All but the last go to the node. A signal with 2 arguments and 1 extra bind gives 4 in
	// total: the first 3 fill the array, and the fourth is the state.
	for (int i = 0; i < p_argcount - 1; i++) {
		args.push_back(*p_args[i]);
	}
	// Besides checking the last argument, this holds a reference to the state for as long as the
	// resume runs.
	Ref<VisualScriptFunctionState> self = Ref<VisualScriptFunctionState>::from_variant(*p_args[p_argcount - 1]);
	if (self.is_null()) {
		r_error.error = Variant::CallError::CALL_INVALID_ARGUMENT;
		r_error.detail = p_argcount - 1;
		r_error.expected_type = Variant::OBJECT;
		return Variant();
	}
	return _resume(args, r_error);
}

void VisualScriptFunctionState::_release_saved() {
	// No name means a call has taken the Variants or they are already gone, so destroying them
	// here would do it twice.
	if (function == StringName()) {
		return;
	}
	// Emptied before any destructor runs, so if one of them leads back here, the test above ends
	// it.
	function = StringName();
	// Moved out first: destroying a Variant may release this state's last other owner.
	Vector<uint8_t> saved = stack;
	stack.clear();
	if (saved.size()) {
		Variant *variants = reinterpret_cast<Variant *>(saved.ptrw());
		// The Variants lie at the front of the block. What follows them is plain data and needs no
		// destructor.
		for (int i = 0; i < variant_stack_size; i++) {
			variants[i].~Variant();
		}
	}
}

VisualScriptFunctionState::~VisualScriptFunctionState() {
	// Covers a state that was never resumed; after a resume that ran to its end this does nothing.
	_release_saved();
}
