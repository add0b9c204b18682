#include "servers/physics_2d/physics_2d_server_wrap_mt.h"

#include <thread>

#include "core/os/memory.h"
#include "core/os/os.h"
#include "core/project_settings.h"

bool Physics2DServerWrapMT::_call_here(bool p_waits) const {
	if (ServerLock::is_held() || finished.load()) {
		return true;
	}
	if (Thread::get_caller_id() == server_thread.load()) {
		if (!own_thread && command_queue.may_have_records()) {
			// What other threads queued comes first: a world a loading thread made and
			// handed over is set up before the main thread's first call on it. The server
			// lock is taken before the queue's, as everywhere the queue runs under it (a
			// worker's call that waits takes them in that order too); an empty queue costs
			// one load.
			ServerLock lock;
			command_queue.flush_all();
		}
		return true;
	}
	if (p_waits && (!own_thread || !initialized.load())) {
		// A call that waits runs here when nothing else would run its record soon: before
		// init, and without a thread of its own, where the owning thread runs records only
		// at its next step (and may be waiting for this very thread). The records queued
		// so far run first, here, so that the call still sees them in order.
		ServerLock lock;
		command_queue.flush_all();
		return true;
	}
	return false;
}

RID Physics2DServerWrapMT::_create_locked(CreateMethod p_create) {
	ServerLock lock;
	return (wrapped_server->*p_create)();
}

int Physics2DServerWrapMT::_pool_refill(Pool *p_pool) {
	ServerLock lock;
	for (int i = 0; i < pool_prealloc; i++) {
		p_pool->rids.push_back((wrapped_server->*(p_pool->create))());
	}
	return 0;
}

RID Physics2DServerWrapMT::_pool_create(Pool &p_pool, CreateMethod p_create) {
	if (_call_here(false) || !initialized.load()) {
		if (!initialized.load()) {
			// The records queued before init run first, as for any call that waits then.
			ServerLock lock;
			command_queue.flush_all();
		}
		return _create_locked(p_create);
	}
	MutexLock pool_lock(pool_mutex);
	if (p_pool.rids.empty()) {
		if (own_thread) {
			int unused = 0;
			command_queue.enqueue_and_wait_result(this, &Physics2DServerWrapMT::_pool_refill, &unused, &p_pool);
		} else {
			// The owning thread would refill only at its next step: refilled here instead.
			_pool_refill(&p_pool);
		}
	}
	if (p_pool.rids.empty()) {
		// No room to prefetch into: one handle made for this call alone.
		if (!own_thread) {
			return _create_locked(p_create);
		}
		RID rid;
		command_queue.enqueue_and_wait_result(this, &Physics2DServerWrapMT::_create_locked, &rid, p_create);
		return rid;
	}
	RID rid = p_pool.rids.front()->get();
	p_pool.rids.pop_front();
	return rid;
}

void Physics2DServerWrapMT::_step_on_thread(float p_step) {
	{
		ServerLock lock;
		wrapped_server->step(p_step);
	}
	step_done.post();
}

void Physics2DServerWrapMT::_request_exit() {
	exit_requested = true;
}

void Physics2DServerWrapMT::_server_thread_loop(void *p_self) {
	Physics2DServerWrapMT *self = static_cast<Physics2DServerWrapMT *>(p_self);
	self->server_thread = Thread::get_caller_id();
	{
		ServerLock lock;
		self->wrapped_server->init();
	}
	self->exit_requested = false;
	self->server_thread_ready = true;
	while (!self->exit_requested) {
		self->command_queue.wait_and_flush_one();
	}
	ServerLock lock;
	self->command_queue.flush_all();
	self->wrapped_server->finish();
}

void Physics2DServerWrapMT::init() {
	if (own_thread) {
		thread.start(&Physics2DServerWrapMT::_server_thread_loop, this);
		while (!server_thread_ready.load()) {
			if (OS *os = OS::get_singleton()) {
				os->delay_usec(1000);
			} else {
				std::this_thread::sleep_for(std::chrono::microseconds(1000));
			}
		}
	} else {
		ServerLock lock;
		wrapped_server->init();
	}
	initialized = true;
}

void Physics2DServerWrapMT::step(float p_step) {
	if (own_thread && !finished.load() && thread.is_started()) {
		command_queue.enqueue(this, &Physics2DServerWrapMT::_step_on_thread, p_step);
		return;
	}
	ServerLock lock;
	command_queue.flush_all();
	wrapped_server->step(p_step);
}

void Physics2DServerWrapMT::sync() {
	if (own_thread && thread.is_started() && !finished.load()) {
		if (first_sync) {
			first_sync = false;
		} else {
			step_done.wait();
		}
	}
	ServerLock lock;
	wrapped_server->sync();
}

void Physics2DServerWrapMT::_release_pools() {
	ServerLock lock;
	for (int i = 0; i < POOL_MAX; i++) {
		while (!pools[i].rids.empty()) {
			wrapped_server->free_rid(pools[i].rids.front()->get());
			pools[i].rids.pop_front();
		}
	}
}

void Physics2DServerWrapMT::finish() {
	if (finished.load()) {
		return;
	}
	if (own_thread && thread.is_started()) {
		command_queue.enqueue(this, &Physics2DServerWrapMT::_request_exit);
		thread.wait_to_finish();
	} else {
		ServerLock lock;
		// What other threads queued since the last step still applies.
		command_queue.flush_all();
		wrapped_server->finish();
	}
	// From now on every call runs on its caller: nothing runs the queue any more.
	finished = true;
	_release_pools();
}

int64_t Physics2DServerWrapMT::_queue_size_kb() {
	ProjectSettings *settings = ProjectSettings::get_singleton();
	if (!settings) {
		return CommandQueueMT::DEFAULT_COMMAND_MEM_SIZE_KB;
	}
	const char *name = "memory/limits/command_queue/multithreading_queue_size_kb";
	const int64_t size = int64_t(settings->define_setting_default(name, 256, true));
	settings->set_custom_property_info(name, PropertyInfo(Variant::INT, name, PROPERTY_HINT_RANGE, "1,4096,1,or_greater"));
	// Read in 64 bits and kept in the range a ring can have.
	return CLAMP<int64_t>(size, 1, CommandQueueMT::MAX_COMMAND_MEM_SIZE_KB);
}

Physics2DServerWrapMT::Physics2DServerWrapMT(Physics2DServer *p_contained, bool p_create_thread) :
		wrapped_server(p_contained),
		command_queue(p_create_thread, _queue_size_kb()),
		server_thread(0),
		server_thread_ready(false),
		own_thread(p_create_thread),
		initialized(false),
		finished(false) {
	if (ProjectSettings *settings = ProjectSettings::get_singleton()) {
		const char *name = "memory/limits/multithreaded_server/rid_pool_prealloc";
		if (settings->has_setting(name)) {
			// Within the setting's range, 0 to 500.
			pool_prealloc = int(CLAMP<int64_t>(int64_t(settings->get_setting(name)), 0, 500));
		}
	}
	const CreateMethod creators[POOL_MAX] = {
		&Physics2DServer::line_shape_create,
		&Physics2DServer::ray_shape_create,
		&Physics2DServer::segment_shape_create,
		&Physics2DServer::circle_shape_create,
		&Physics2DServer::rectangle_shape_create,
		&Physics2DServer::capsule_shape_create,
		&Physics2DServer::convex_polygon_shape_create,
		&Physics2DServer::concave_polygon_shape_create,
		&Physics2DServer::space_create,
		&Physics2DServer::area_create,
		&Physics2DServer::body_create,
	};
	for (int i = 0; i < POOL_MAX; i++) {
		pools[i].create = creators[i];
	}
	main_thread = Thread::get_caller_id();
	if (!own_thread) {
		server_thread = main_thread;
	}
}

Physics2DServerWrapMT::~Physics2DServerWrapMT() {
	if (own_thread && thread.is_started() && !finished.load()) {
		// The server thread must end before the server it runs goes.
		finish();
	}
	free_object(wrapped_server);
}
