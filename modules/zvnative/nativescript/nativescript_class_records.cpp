/*
 * Fills the class tables of native libraries and hands the libraries' method data back when
 * records are replaced or discarded. nativescript_insert_class makes or overwrites a class record
 * and ties it to its base; the insert functions then add its members, and the find functions give
 * pointers into the record for changes in place. Nothing here takes a lock, so callers have to
 * keep other threads out while a table changes.
 */
#include "modules/zvnative/nativescript/nativescript_class_records.h"

// Calls the free functions but leaves the records unchanged, so a second call would hand the same
// data back twice; the record has to be discarded afterwards.
void NativeScriptClassRecord::release_functions() const {
	for (auto e = properties.front(); e; e = e.next()) {
		e.value().getter.release();
		e.value().setter.release();
	}
	for (const Map<StringName, NativeScriptMethod>::Element *e = methods.front(); e; e = e->next()) {
		e->value().method.release();
	}
	create_function.release();
	destroy_function.release();
}

void NativeScriptClassRecord::insert_method(const StringName &p_name, const NativeScriptMethod &p_method) {
	bool made = false;
	Map<StringName, NativeScriptMethod>::Element *e = methods.find_or_insert(p_name, p_method, made);
	// An entry already there still holds the old method, whose data is released before the
	// assignment overwrites the pointers to it.
	if (!made) {
		e->value().method.release();
		e->value() = p_method;
	}
}

void NativeScriptClassRecord::insert_property(const StringName &p_path, const NativeScriptProperty &p_property) {
	NativeScriptProperty *present = properties.getptr(p_path);
	if (present) {
		present->getter.release();
		present->setter.release();
	}
	properties.insert(p_path, p_property);
}

void NativeScriptClassRecord::insert_signal(const StringName &p_name, const NativeScriptSignal &p_signal) {
	signals[p_name] = p_signal;
}

NativeScriptMethod *NativeScriptClassRecord::find_method(const StringName &p_name) {
	Map<StringName, NativeScriptMethod>::Element *e = methods.find(p_name);
	return e ? &e->value() : nullptr;
}

NativeScriptProperty *NativeScriptClassRecord::find_property(const StringName &p_path) {
	return properties.getptr(p_path);
}

NativeScriptSignal *NativeScriptClassRecord::find_signal(const StringName &p_name) {
	Map<StringName, NativeScriptSignal>::Element *e = signals.find(p_name);
	return e ? &e->value() : nullptr;
}

NativeScriptClassRecord &nativescript_insert_class(NativeScriptClassTable &p_table, const StringName &p_name,
		const StringName &p_base, const NativeScriptFunctionRecord &p_create, const NativeScriptFunctionRecord &p_destroy,
		bool p_is_tool) {
	NativeScriptClassTable::Element *base = p_table.find(p_base);
	// A class named as its own base would make the base chain a loop: it reads as an
	// engine class of that name instead.
	NativeScriptClassRecord *base_record = base && p_base != p_name ? &base->value() : nullptr;

	NativeScriptClassTable::Element *present = p_table.find(p_name);
	NativeScriptClassRecord *record;
	// Overwriting in place keeps the record's address, which the base_record of derived classes
	// may hold.
	if (present) {
		record = &present->value();
		// The replaced record's methods and functions go back to the library; its
		// properties stay, in their order.
		for (Map<StringName, NativeScriptMethod>::Element *e = record->methods.front(); e; e = e->next()) {
			e->value().method.release();
		}
		record->create_function.release();
		record->destroy_function.release();
		{
			// Method entries hold texts and names only: their many last name releases run
			// under one hold of the name lock.
			StringName::ReleaseRun run;
			record->methods.clear();
		}
		record->signals.clear();
		record->documentation = String();
		record->type_tag = nullptr;
	} else {
		record = &p_table.insert(p_name, NativeScriptClassRecord())->value();
	}
	record->base_name = p_base;
	record->base_record = base_record;
	// With A on Node and B on A registered in that order, B takes Node from A's record. If A is
	// not in the table when B is registered, B has no base record and A itself counts as the
	// engine class.
	record->native_base_name = base_record ? base_record->native_base_name : p_base;
	record->create_function = p_create;
	record->destroy_function = p_destroy;
	record->is_tool = p_is_tool;
	return *record;
}

void nativescript_release_table(const NativeScriptClassTable &p_table) {
	for (const NativeScriptClassTable::Element *e = p_table.front(); e; e = e->next()) {
		e->value().release_functions();
	}
}
