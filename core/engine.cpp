#include "core/engine.h"

#include "core/error_macros.h"

Engine *Engine::singleton = nullptr;

void Engine::set_iterations_per_second(int p_ips) {
	// The frame loop divides by it.
	ERR_FAIL_COND(p_ips <= 0);
	ips = p_ips;
}

int Engine::get_iterations_per_second() const {
	return ips;
}

void Engine::set_target_fps(int p_fps) {
	_target_fps = p_fps > 0 ? p_fps : 0;
}

int Engine::get_target_fps() const {
	return _target_fps;
}

void Engine::set_physics_jitter_fix(float p_threshold) {
	if (p_threshold < 0) {
		p_threshold = 0;
	}
	physics_jitter_fix = p_threshold;
}

void Engine::add_singleton(const Singleton &p_singleton) {
	singletons.push_back(p_singleton);
	singleton_ptrs[p_singleton.name] = p_singleton.ptr;
}

void Engine::get_singletons(List<Singleton> *p_singletons) {
	for (const List<Singleton>::Element *E = singletons.front(); E; E = E->next()) {
		p_singletons->push_back(E->get());
	}
}

bool Engine::has_singleton(const String &p_name) const {
	return singleton_ptrs.has(p_name);
}

Object *Engine::get_singleton_object(const String &p_name) const {
	const Map<StringName, Object *>::Element *E = singleton_ptrs.find(p_name);
	ERR_FAIL_COND_V(!E, nullptr);
	return E->get();
}

Object *Engine::get_singleton_object(const char *p_name) const {
	return get_singleton_object(String(p_name));
}

Engine::Engine() {
	singleton = this;
}

Engine::~Engine() {
	if (singleton == this) {
		singleton = nullptr;
	}
}
