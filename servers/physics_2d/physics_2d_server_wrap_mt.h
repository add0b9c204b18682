/*
 * Forwards the 2D physics interface to one wrapped server from many threads. An ordinary call
 * first asks _call_here whether it may run on the caller; if so, it takes ServerLock and goes
 * direct, otherwise it becomes a record whose body is _locked or _locked_ret. Creates without
 * arguments go through _pool_create and the handle pools instead. The threads share the command
 * queue, the pools under pool_mutex, and the atomic owner id and life flags. init comes before the
 * first step, sync pairs with the step before it, and finish ends the use of the queue.
 */
#ifndef ZARVO_PHYSICS_2D_SERVER_WRAP_MT_H
#define ZARVO_PHYSICS_2D_SERVER_WRAP_MT_H

// Makes a 2D server safe to call from any thread. The thread that owns the wrapped server
// (the constructing thread, or a thread of the wrapper's own) calls it directly; any other
// thread packs its call into a record of the command queue, which the owning thread runs
// in order: without a thread of its own, at the start of each step and before each of its
// own calls; as records arrive with one. Setters return at once, getters wait for their record. A few calls always go
// straight through (the frame loop's flush and sync companions), and the queries that
// hand out shared state objects are kept to the main thread.
//
// Every call that reaches the wrapped server holds the servers' one lock (ServerLock), the
// thread of its own around each record and step, so a direct call from the main thread
// never meets a step in progress. A thread that holds the lock (inside another server's
// call) calls straight through as well: it has the server to itself, and waiting for the
// other thread would wait for itself.
//
// Creates from other threads take handles from pools that one waiting call refills when
// empty. Without a thread of its own, a getter from another thread runs on the caller
// instead, after the records queued so far, and so does a pool's refill: the owning
// thread would run them only at its next step, and a main thread that waits for a
// loading thread would never get there. Before init, a call that waits runs on the caller
// (nothing else would run it); after finish every call does. The wrapper owns the wrapped
// server and deletes it. It registers no class of its own: it is seen as the interface.

#include <atomic>

#include "core/command_queue_mt.h"
#include "core/list.h"
#include "core/os/mutex.h"
#include "core/os/semaphore.h"
#include "core/os/thread.h"
#include "servers/physics_2d_server.h"
#include "servers/server_lock.h"

// A method added here has to pick its path. With no result and no caller pointers it can be queued
// and forgotten. With a result, or with a pointer that has to stay valid until the call has run,
// it waits for its record. A query that hands out a shared object checks for the main thread and
// runs directly under the lock. A create without arguments can get a pool.
class Physics2DServerWrapMT : public Physics2DServer {
	// These values index pools and also the creators table in the constructor, so both must keep
	// the same order: POOL_AREA is 9, and entry 9 of the table is area_create. A kind added here
	// without a table entry would leave its pool with a null create, which the first refill would
	// call. POOL_MAX stays last, since it is the count, 11 now.
	enum PoolKind {
		POOL_LINE_SHAPE,
		POOL_RAY_SHAPE,
		POOL_SEGMENT_SHAPE,
		POOL_CIRCLE_SHAPE,
		POOL_RECTANGLE_SHAPE,
		POOL_CAPSULE_SHAPE,
		POOL_CONVEX_POLYGON_SHAPE,
		POOL_CONCAVE_POLYGON_SHAPE,
		POOL_SPACE,
		POOL_AREA,
		POOL_BODY,
		POOL_MAX
	};

	// Points into the interface, so a call through it is virtual and lands in the wrapped server's
	// override. The type fits creates without arguments, which leaves the joint creates out.
	typedef RID (Physics2DServer::*CreateMethod)();

	// Keeps the handles and the create that makes them together, so that _pool_refill needs just
	// the pool's address to know which kind to make.
	struct Pool {
		// Refills append at the back and creates take from the front, so handles leave in the
		// order they were made. While the queue is in use, pool_mutex guards this list: the refill
		// itself takes no mutex, because the thread that asked for it holds the mutex until the
		// refill is done.
		List<RID> rids;
		CreateMethod create = nullptr;
	};

	// Owned: the destructor deletes it after the server thread has ended. The pointer itself stays
	// the same from construction on, so threads may read it without a lock, while calls through it
	// need ServerLock.
	Physics2DServer *wrapped_server = nullptr;
	// Mutable because const getters post records and the const _call_here flushes them. Its size
	// is fixed at construction from _queue_size_kb.
	mutable CommandQueueMT command_queue;
	// The thread whose calls run directly. Without a thread of the wrapper's own it is the
	// constructing thread from the start. With one it is 0 until the loop stores its own id, which
	// is why it is atomic: other threads may compare against it while it changes.
	std::atomic<Thread::ID> server_thread;
	// Taken from the thread that runs the constructor and not changed later. The main-thread
	// queries compare with this rather than with server_thread: with a thread of the wrapper's own
	// the two differ, and the main thread is still the one let in. Constructing the wrapper on
	// another thread would shut the real main thread out of those queries.
	Thread::ID main_thread;
	// A plain bool will do, since the loop that tests it and the record that sets it run on the
	// same thread. Another thread asks for the exit through the queue and doesn't write the flag.
	bool exit_requested = false;
	Thread thread;
	// init polls this every 1000 microseconds and goes on once it is true. The loop sets it after
	// the wrapped server's own init, so a caller that returns from wrapper init finds the server
	// set up.
	std::atomic<bool> server_thread_ready;
	// Fixed at construction, and it decides who runs the queue. If true, the thread loop does,
	// record by record. If false, the constructing thread does at its steps and before its direct
	// calls, or else a waiting caller does under the lock.
	bool own_thread = false;
	// Posted once after each step on the server thread and waited on by sync. A semaphore counts,
	// so a step that ends before the main thread reaches sync isn't lost: the later wait passes at
	// once.
	Semaphore step_done;
	// The first sync comes before a step has been posted, so it must not wait. Traced: sync 1
	// skips the wait, step 1 is queued, sync 2 waits for step 1, step 2 is queued, sync 3 waits
	// for step 2. After the first, a sync needs a step before it, or it would wait for a post that
	// isn't coming.
	bool first_sync = true;
	// Held from the look at the pool until the handle is out, the waiting refill included, so two
	// threads that find a pool empty share one refill. The server thread and a thread that holds
	// ServerLock leave _pool_create before this mutex, so neither blocks on it while a refill
	// needs them. The order is pool_mutex first, ServerLock second.
	Mutex pool_mutex;
	// Handles made by one refill: with 60, the first pooled create fills the pool and leaves 59,
	// and the one that finds it empty again is the 61st. The constructor may replace the number by
	// a project setting. At 0 a refill adds nothing, and _pool_create falls back to making one
	// handle per call.
	int pool_prealloc = 60;
	// The constructor gives these their creators. Handles still here at finish were not given out,
	// and _release_pools frees them.
	Pool pools[POOL_MAX];

	// Whether init has run (calls that wait are safe to queue) and finish has (nothing
	// runs the queue any more).
	std::atomic<bool> initialized;
	// Goes from false to true once, after the server thread has been joined or the last records
	// have run. Set earlier, it would let direct calls overtake records still waiting. finish
	// itself tests it, so a second finish does nothing.
	std::atomic<bool> finished;

	// Whether a call of a queued kind runs here and now rather than as a record.
	bool _call_here(bool p_waits) const;

	// Record bodies: the wrapped server's operation under the server lock.
	template <class M, M p_method, class... P>
	void _locked(P... p_args) {
		// Records run in two settings: in the server thread's loop, where the thread doesn't hold
		// the lock yet, and inside flush_all, where the flushing thread already holds it. The lock
		// therefore has to let a thread that holds it take it again.
		ServerLock lock;
		(wrapped_server->*p_method)(p_args...);
	}
	// p_method is a template argument, so each interface method used this way gets a record body
	// of its own, with the call fixed at compile time. R and the P types are spelled out at the
	// call sites as plain values, not as the references of the interface, so that a record doesn't
	// refer into the stack of a caller that has moved on.
	template <class M, M p_method, class R, class... P>
	R _locked_ret(P... p_args) {
		ServerLock lock;
		return (wrapped_server->*p_method)(p_args...);
	}

	// Spares creating threads most of the waiting. A thread that may call directly, or a call
	// before init, skips the pool and creates on the spot. Otherwise pool_mutex is taken, an empty
	// pool is refilled, on the server thread if there is one and on the caller if not, and the
	// front handle is handed out. With a batch of 60, one waiting refill serves 60 creates.
	RID _pool_create(Pool &p_pool, CreateMethod p_create);
	// Runs with the caller's pool_mutex held and takes ServerLock once for the whole batch, so a
	// step can't fall between two of its creates. The int result is 0 and carries nothing: what
	// the caller needs is the wait.
	int _pool_refill(Pool *p_pool);
	// Makes a single handle under the lock. _pool_create uses it for direct calls and, when a
	// refill has left the pool empty, for that one create, as a record if a server thread runs the
	// queue.
	RID _create_locked(CreateMethod p_create);
	// The lock is given up before step_done is posted, so a main thread woken in sync doesn't run
	// into a lock that this step still holds.
	void _step_on_thread(float p_step);
	// Runs as a record, so what was queued before it has run first, and the loop tests the flag as
	// soon as this record returns.
	void _request_exit();
	// Static because the thread's entry takes a plain pointer, here the wrapper. The wrapped
	// server's init, the records and steps, a last flush and the wrapped finish run on this one
	// thread in that order. The last flush picks up what other threads queued behind the exit
	// record.
	static void _server_thread_loop(void *p_self);
	// Called by finish after the wrapped server's own finish, with finished already set. It walks
	// the pools and frees handles that no caller has received, so nobody outside loses one.
	void _release_pools();

	// Static because the constructor calls it while the members are still being set up. Without
	// project settings it returns the queue's default size. Otherwise it registers a default of
	// 256 and clamps what it reads: 0 becomes 1, and a value beyond the ring's limit becomes that
	// limit.
	static int64_t _queue_size_kb();

public:
	using Physics2DServer::body_test_motion;

	// The kind is named twice: the pool serves threads that would have to wait, and the creator
	// serves calls that go direct. The two must match, or the kind of object behind a handle would
	// depend on the calling thread.
	RID line_shape_create() override { return _pool_create(pools[POOL_LINE_SHAPE], &Physics2DServer::line_shape_create); }
	RID ray_shape_create() override { return _pool_create(pools[POOL_RAY_SHAPE], &Physics2DServer::ray_shape_create); }
	RID segment_shape_create() override { return _pool_create(pools[POOL_SEGMENT_SHAPE], &Physics2DServer::segment_shape_create); }
	RID circle_shape_create() override { return _pool_create(pools[POOL_CIRCLE_SHAPE], &Physics2DServer::circle_shape_create); }
	RID rectangle_shape_create() override { return _pool_create(pools[POOL_RECTANGLE_SHAPE], &Physics2DServer::rectangle_shape_create); }
	RID capsule_shape_create() override { return _pool_create(pools[POOL_CAPSULE_SHAPE], &Physics2DServer::capsule_shape_create); }
	RID convex_polygon_shape_create() override { return _pool_create(pools[POOL_CONVEX_POLYGON_SHAPE], &Physics2DServer::convex_polygon_shape_create); }
	RID concave_polygon_shape_create() override { return _pool_create(pools[POOL_CONCAVE_POLYGON_SHAPE], &Physics2DServer::concave_polygon_shape_create); }
	// Pattern of the queued setters: false tells _call_here that the caller needn't wait. On the
	// direct path p_data is passed on by reference. On the queued path it is stored as a Variant
	// value, because the caller's own may be gone when the record runs. A bad handle then shows up
	// on the thread that runs the record, after this call has returned.
	void shape_set_data(RID p_shape, const Variant &p_data) override {
		if (_call_here(false)) {
			ServerLock lock;
			wrapped_server->shape_set_data(p_shape, p_data);
			return;
		}
		// The template arguments are the method's type, the method, and then the argument types as
		// values. They are listed by hand, so a change to the interface's signature has to be
		// repeated here.
		command_queue.enqueue(this, &Physics2DServerWrapMT::_locked<decltype(&Physics2DServer::shape_set_data), &Physics2DServer::shape_set_data, RID, Variant>, p_shape, p_data);
	}
	void shape_set_custom_solver_bias(RID p_shape, real_t p_bias) override {
		if (_call_here(false)) {
			ServerLock lock;
			wrapped_server->shape_set_custom_solver_bias(p_shape, p_bias);
			return;
		}
		command_queue.enqueue(this, &Physics2DServerWrapMT::_locked<decltype(&Physics2DServer::shape_set_custom_solver_bias), &Physics2DServer::shape_set_custom_solver_bias, RID, real_t>, p_shape, p_bias);
	}
	// Pattern of the waiting getters: true tells _call_here that the caller will wait. Without a
	// thread of the wrapper's own this makes the call run here after a flush, so the record below
	// is reached just when a server thread exists and init has run.
	ShapeType shape_get_type(RID p_shape) const override {
		if (_call_here(true)) {
			ServerLock lock;
			return wrapped_server->shape_get_type(p_shape);
		}
		ShapeType ret = ShapeType();
		// The const_cast is needed because _locked_ret isn't const while this getter is. &ret
		// points into this stack frame, which stays valid because the call returns after the
		// record has written it.
		command_queue.enqueue_and_wait_result(const_cast<Physics2DServerWrapMT *>(this), &Physics2DServerWrapMT::_locked_ret<decltype(&Physics2DServer::shape_get_type), &Physics2DServer::shape_get_type, ShapeType, RID>, &ret, p_shape);
		return ret;
	}
	Variant shape_get_data(RID p_shape) const override {
		if (_call_here(true)) {
			ServerLock lock;
			return wrapped_server->shape_get_data(p_shape);
		}
		Variant ret = Variant();
		command_queue.enqueue_and_wait_result(const_cast<Physics2DServerWrapMT *>(this), &Physics2DServerWrapMT::_locked_ret<decltype(&Physics2DServer::shape_get_data), &Physics2DServer::shape_get_data, Variant, RID>, &ret, p_shape);
		return ret;
	}
	// A getter that follows a setter from the same thread sees its effect: the setter's record is
	// ahead of this one in the queue, or has been flushed before this call runs. The exception is
	// a thread that has taken ServerLock in between, when calls go straight through and the queue
	// stays as it is.
	real_t shape_get_custom_solver_bias(RID p_shape) const override {
		if (_call_here(true)) {
			ServerLock lock;
			return wrapped_server->shape_get_custom_solver_bias(p_shape);
		}
		real_t ret = real_t();
		command_queue.enqueue_and_wait_result(const_cast<Physics2DServerWrapMT *>(this), &Physics2DServerWrapMT::_locked_ret<decltype(&Physics2DServer::shape_get_custom_solver_bias), &Physics2DServer::shape_get_custom_solver_bias, real_t, RID>, &ret, p_shape);
		return ret;
	}
	// Other threads get false, with r_results and r_result_count left as they were. The call
	// doesn't go through _call_here, so it doesn't run waiting records first: it sees the shapes
	// as they stand in the wrapped server at that moment.
	bool shape_collide(RID p_shape_A, const Transform2D &p_xform_A, const Vector2 &p_motion_A, RID p_shape_B, const Transform2D &p_xform_B, const Vector2 &p_motion_B, Vector2 *r_results, int p_result_max, int &r_result_count) override {
		// Tested before the lock is taken, so a refused thread doesn't wait for a step in
		// progress.
		ERR_FAIL_COND_V(main_thread != Thread::get_caller_id(), false);
		ServerLock lock;
		return wrapped_server->shape_collide(p_shape_A, p_xform_A, p_motion_A, p_shape_B, p_xform_B, p_motion_B, r_results, p_result_max, r_result_count);
	}
	RID space_create() override { return _pool_create(pools[POOL_SPACE], &Physics2DServer::space_create); }
	// Records from one thread run in the order of its calls, so a loader can create a space, set
	// it up and activate it last, and the activation doesn't overtake the settings.
	void space_set_active(RID p_space, bool p_active) override {
		if (_call_here(false)) {
			ServerLock lock;
			wrapped_server->space_set_active(p_space, p_active);
			return;
		}
		command_queue.enqueue(this, &Physics2DServerWrapMT::_locked<decltype(&Physics2DServer::space_set_active), &Physics2DServer::space_set_active, RID, bool>, p_space, p_active);
	}
	// With a thread of the wrapper's own, a step is a record as well. A getter called after step
	// waits behind it, so the main thread may pay for that whole step here.
	bool space_is_active(RID p_space) const override {
		if (_call_here(true)) {
			ServerLock lock;
			return wrapped_server->space_is_active(p_space);
		}
		bool ret = bool();
		command_queue.enqueue_and_wait_result(const_cast<Physics2DServerWrapMT *>(this), &Physics2DServerWrapMT::_locked_ret<decltype(&Physics2DServer::space_is_active), &Physics2DServer::space_is_active, bool, RID>, &ret, p_space);
		return ret;
	}
	void space_set_param(RID p_space, SpaceParameter p_param, real_t p_value) override {
		if (_call_here(false)) {
			ServerLock lock;
			wrapped_server->space_set_param(p_space, p_param, p_value);
			return;
		}
		command_queue.enqueue(this, &Physics2DServerWrapMT::_locked<decltype(&Physics2DServer::space_set_param), &Physics2DServer::space_set_param, RID, SpaceParameter, real_t>, p_space, p_param, p_value);
	}
	real_t space_get_param(RID p_space, SpaceParameter p_param) const override {
		if (_call_here(true)) {
			ServerLock lock;
			return wrapped_server->space_get_param(p_space, p_param);
		}
		real_t ret = real_t();
		command_queue.enqueue_and_wait_result(const_cast<Physics2DServerWrapMT *>(this), &Physics2DServerWrapMT::_locked_ret<decltype(&Physics2DServer::space_get_param), &Physics2DServer::space_get_param, real_t, RID, SpaceParameter>, &ret, p_space, p_param);
		return ret;
	}
	// The lock covers fetching the pointer, not the queries made through it later, which is why
	// the pointer is kept to one thread and others get null. With a thread of the wrapper's own,
	// the time to use it is after sync has waited for the step and before the next step is queued.
	Physics2DDirectSpaceState * space_get_direct_state(RID p_space) override {
		ERR_FAIL_COND_V(main_thread != Thread::get_caller_id(), nullptr);
		ServerLock lock;
		return wrapped_server->space_get_direct_state(p_space);
	}
	void space_set_debug_contacts(RID p_space, int p_max_contacts) override {
		if (_call_here(false)) {
			ServerLock lock;
			wrapped_server->space_set_debug_contacts(p_space, p_max_contacts);
			return;
		}
		command_queue.enqueue(this, &Physics2DServerWrapMT::_locked<decltype(&Physics2DServer::space_set_debug_contacts), &Physics2DServer::space_set_debug_contacts, RID, int>, p_space, p_max_contacts);
	}
	// Returned by value, so the caller keeps the points after the lock is gone. Other threads get
	// an empty vector, which looks the same as a space without contacts.
	Vector<Vector2> space_get_contacts(RID p_space) const override {
		ERR_FAIL_COND_V(main_thread != Thread::get_caller_id(), Vector<Vector2>());
		ServerLock lock;
		return wrapped_server->space_get_contacts(p_space);
	}
	// This and space_get_contacts take the lock separately. With a server thread a step may run
	// between the two, so the count can differ from the size of the points fetched just before or
	// after.
	int space_get_contact_count(RID p_space) const override {
		ERR_FAIL_COND_V(main_thread != Thread::get_caller_id(), 0);
		ServerLock lock;
		return wrapped_server->space_get_contact_count(p_space);
	}
	RID area_create() override { return _pool_create(pools[POOL_AREA], &Physics2DServer::area_create); }
	// Both handles may have come from a pool a moment ago. The objects behind pooled handles were
	// made in the refill, so the record finds them when it runs, even though this setter doesn't
	// wait.
	void area_set_space(RID p_area, RID p_space) override {
		if (_call_here(false)) {
			ServerLock lock;
			wrapped_server->area_set_space(p_area, p_space);
			return;
		}
		command_queue.enqueue(this, &Physics2DServerWrapMT::_locked<decltype(&Physics2DServer::area_set_space), &Physics2DServer::area_set_space, RID, RID>, p_area, p_space);
	}
	RID area_get_space(RID p_area) const override {
		if (_call_here(true)) {
			ServerLock lock;
			return wrapped_server->area_get_space(p_area);
		}
		RID ret = RID();
		// The first RID after the method is the return type R, the second the type of p_area.
		command_queue.enqueue_and_wait_result(const_cast<Physics2DServerWrapMT *>(this), &Physics2DServerWrapMT::_locked_ret<decltype(&Physics2DServer::area_get_space), &Physics2DServer::area_get_space, RID, RID>, &ret, p_area);
		return ret;
	}
	void area_set_space_override_mode(RID p_area, AreaSpaceOverrideMode p_mode) override {
		if (_call_here(false)) {
			ServerLock lock;
			wrapped_server->area_set_space_override_mode(p_area, p_mode);
			return;
		}
		command_queue.enqueue(this, &Physics2DServerWrapMT::_locked<decltype(&Physics2DServer::area_set_space_override_mode), &Physics2DServer::area_set_space_override_mode, RID, AreaSpaceOverrideMode>, p_area, p_mode);
	}
	AreaSpaceOverrideMode area_get_space_override_mode(RID p_area) const override {
		if (_call_here(true)) {
			ServerLock lock;
			return wrapped_server->area_get_space_override_mode(p_area);
		}
		AreaSpaceOverrideMode ret = AreaSpaceOverrideMode();
		command_queue.enqueue_and_wait_result(const_cast<Physics2DServerWrapMT *>(this), &Physics2DServerWrapMT::_locked_ret<decltype(&Physics2DServer::area_get_space_override_mode), &Physics2DServer::area_get_space_override_mode, AreaSpaceOverrideMode, RID>, &ret, p_area);
		return ret;
	}
	// The default p_transform is a temporary that dies at the end of the caller's statement, so
	// the record needs a Transform2D value of its own.
	void area_add_shape(RID p_area, RID p_shape, const Transform2D &p_transform = Transform2D(), bool p_disabled = false) override {
		if (_call_here(false)) {
			ServerLock lock;
			wrapped_server->area_add_shape(p_area, p_shape, p_transform, p_disabled);
			return;
		}
		command_queue.enqueue(this, &Physics2DServerWrapMT::_locked<decltype(&Physics2DServer::area_add_shape), &Physics2DServer::area_add_shape, RID, RID, Transform2D, bool>, p_area, p_shape, p_transform, p_disabled);
	}
	void area_set_shape(RID p_area, int p_shape_idx, RID p_shape) override {
		if (_call_here(false)) {
			ServerLock lock;
			wrapped_server->area_set_shape(p_area, p_shape_idx, p_shape);
			return;
		}
		command_queue.enqueue(this, &Physics2DServerWrapMT::_locked<decltype(&Physics2DServer::area_set_shape), &Physics2DServer::area_set_shape, RID, int, RID>, p_area, p_shape_idx, p_shape);
	}
	// p_shape_idx is looked up when the record runs, not when the caller chose it. If another
	// thread's record removes a shape of the same area in between, the index is read against the
	// changed list, so one area's shapes are best edited from one thread.
	void area_set_shape_transform(RID p_area, int p_shape_idx, const Transform2D &p_transform) override {
		if (_call_here(false)) {
			ServerLock lock;
			wrapped_server->area_set_shape_transform(p_area, p_shape_idx, p_transform);
			return;
		}
		command_queue.enqueue(this, &Physics2DServerWrapMT::_locked<decltype(&Physics2DServer::area_set_shape_transform), &Physics2DServer::area_set_shape_transform, RID, int, Transform2D>, p_area, p_shape_idx, p_transform);
	}
	// The count was right when the call ran. Another thread's record can change the area right
	// after, so a loop from 0 to this count holds together just while nobody else edits the area.
	int area_get_shape_count(RID p_area) const override {
		if (_call_here(true)) {
			ServerLock lock;
			return wrapped_server->area_get_shape_count(p_area);
		}
		int ret = int();
		command_queue.enqueue_and_wait_result(const_cast<Physics2DServerWrapMT *>(this), &Physics2DServerWrapMT::_locked_ret<decltype(&Physics2DServer::area_get_shape_count), &Physics2DServer::area_get_shape_count, int, RID>, &ret, p_area);
		return ret;
	}
	RID area_get_shape(RID p_area, int p_shape_idx) const override {
		if (_call_here(true)) {
			ServerLock lock;
			return wrapped_server->area_get_shape(p_area, p_shape_idx);
		}
		RID ret = RID();
		command_queue.enqueue_and_wait_result(const_cast<Physics2DServerWrapMT *>(this), &Physics2DServerWrapMT::_locked_ret<decltype(&Physics2DServer::area_get_shape), &Physics2DServer::area_get_shape, RID, RID, int>, &ret, p_area, p_shape_idx);
		return ret;
	}
	Transform2D area_get_shape_transform(RID p_area, int p_shape_idx) const override {
		if (_call_here(true)) {
			ServerLock lock;
			return wrapped_server->area_get_shape_transform(p_area, p_shape_idx);
		}
		Transform2D ret = Transform2D();
		command_queue.enqueue_and_wait_result(const_cast<Physics2DServerWrapMT *>(this), &Physics2DServerWrapMT::_locked_ret<decltype(&Physics2DServer::area_get_shape_transform), &Physics2DServer::area_get_shape_transform, Transform2D, RID, int>, &ret, p_area, p_shape_idx);
		return ret;
	}
	// Called from a worker thread, this may return before the shape is gone. A later
	// area_get_shape_count from that thread is answered after this record, not before it.
	void area_remove_shape(RID p_area, int p_shape_idx) override {
		if (_call_here(false)) {
			ServerLock lock;
			wrapped_server->area_remove_shape(p_area, p_shape_idx);
			return;
		}
		command_queue.enqueue(this, &Physics2DServerWrapMT::_locked<decltype(&Physics2DServer::area_remove_shape), &Physics2DServer::area_remove_shape, RID, int>, p_area, p_shape_idx);
	}
	void area_clear_shapes(RID p_area) override {
		if (_call_here(false)) {
			ServerLock lock;
			wrapped_server->area_clear_shapes(p_area);
			return;
		}
		command_queue.enqueue(this, &Physics2DServerWrapMT::_locked<decltype(&Physics2DServer::area_clear_shapes), &Physics2DServer::area_clear_shapes, RID>, p_area);
	}
	void area_set_shape_disabled(RID p_area, int p_shape, bool p_disabled) override {
		if (_call_here(false)) {
			ServerLock lock;
			wrapped_server->area_set_shape_disabled(p_area, p_shape, p_disabled);
			return;
		}
		command_queue.enqueue(this, &Physics2DServerWrapMT::_locked<decltype(&Physics2DServer::area_set_shape_disabled), &Physics2DServer::area_set_shape_disabled, RID, int, bool>, p_area, p_shape, p_disabled);
	}
	// An ObjectID names the object without pointing at it, so a record can keep it for later. That
	// is why this is queued, while the callback setters further down, which take an Object
	// pointer, wait.
	void area_attach_object_instance_id(RID p_area, ObjectID p_id) override {
		if (_call_here(false)) {
			ServerLock lock;
			wrapped_server->area_attach_object_instance_id(p_area, p_id);
			return;
		}
		command_queue.enqueue(this, &Physics2DServerWrapMT::_locked<decltype(&Physics2DServer::area_attach_object_instance_id), &Physics2DServer::area_attach_object_instance_id, RID, ObjectID>, p_area, p_id);
	}
	ObjectID area_get_object_instance_id(RID p_area) const override {
		if (_call_here(true)) {
			ServerLock lock;
			return wrapped_server->area_get_object_instance_id(p_area);
		}
		ObjectID ret = ObjectID();
		command_queue.enqueue_and_wait_result(const_cast<Physics2DServerWrapMT *>(this), &Physics2DServerWrapMT::_locked_ret<decltype(&Physics2DServer::area_get_object_instance_id), &Physics2DServer::area_get_object_instance_id, ObjectID, RID>, &ret, p_area);
		return ret;
	}
	void area_attach_canvas_instance_id(RID p_area, ObjectID p_id) override {
		if (_call_here(false)) {
			ServerLock lock;
			wrapped_server->area_attach_canvas_instance_id(p_area, p_id);
			return;
		}
		command_queue.enqueue(this, &Physics2DServerWrapMT::_locked<decltype(&Physics2DServer::area_attach_canvas_instance_id), &Physics2DServer::area_attach_canvas_instance_id, RID, ObjectID>, p_area, p_id);
	}
	ObjectID area_get_canvas_instance_id(RID p_area) const override {
		if (_call_here(true)) {
			ServerLock lock;
			return wrapped_server->area_get_canvas_instance_id(p_area);
		}
		ObjectID ret = ObjectID();
		command_queue.enqueue_and_wait_result(const_cast<Physics2DServerWrapMT *>(this), &Physics2DServerWrapMT::_locked_ret<decltype(&Physics2DServer::area_get_canvas_instance_id), &Physics2DServer::area_get_canvas_instance_id, ObjectID, RID>, &ret, p_area);
		return ret;
	}
	// The record keeps p_value as a Variant, whatever type the parameter takes. Nothing here tests
	// whether the type fits p_param, so that is left to the wrapped server when the call runs.
	void area_set_param(RID p_area, AreaParameter p_param, const Variant &p_value) override {
		if (_call_here(false)) {
			ServerLock lock;
			wrapped_server->area_set_param(p_area, p_param, p_value);
			return;
		}
		command_queue.enqueue(this, &Physics2DServerWrapMT::_locked<decltype(&Physics2DServer::area_set_param), &Physics2DServer::area_set_param, RID, AreaParameter, Variant>, p_area, p_param, p_value);
	}
	// Nothing merges calls here: three moves of an area from a worker before the next step post
	// three records, which run in order, so the last one stands.
	void area_set_transform(RID p_area, const Transform2D &p_transform) override {
		if (_call_here(false)) {
			ServerLock lock;
			wrapped_server->area_set_transform(p_area, p_transform);
			return;
		}
		command_queue.enqueue(this, &Physics2DServerWrapMT::_locked<decltype(&Physics2DServer::area_set_transform), &Physics2DServer::area_set_transform, RID, Transform2D>, p_area, p_transform);
	}
	Variant area_get_param(RID p_area, AreaParameter p_param) const override {
		if (_call_here(true)) {
			ServerLock lock;
			return wrapped_server->area_get_param(p_area, p_param);
		}
		Variant ret = Variant();
		command_queue.enqueue_and_wait_result(const_cast<Physics2DServerWrapMT *>(this), &Physics2DServerWrapMT::_locked_ret<decltype(&Physics2DServer::area_get_param), &Physics2DServer::area_get_param, Variant, RID, AreaParameter>, &ret, p_area, p_param);
		return ret;
	}
	Transform2D area_get_transform(RID p_area) const override {
		if (_call_here(true)) {
			ServerLock lock;
			return wrapped_server->area_get_transform(p_area);
		}
		Transform2D ret = Transform2D();
		command_queue.enqueue_and_wait_result(const_cast<Physics2DServerWrapMT *>(this), &Physics2DServerWrapMT::_locked_ret<decltype(&Physics2DServer::area_get_transform), &Physics2DServer::area_get_transform, Transform2D, RID>, &ret, p_area);
		return ret;
	}
	void area_set_collision_mask(RID p_area, uint32_t p_mask) override {
		if (_call_here(false)) {
			ServerLock lock;
			wrapped_server->area_set_collision_mask(p_area, p_mask);
			return;
		}
		command_queue.enqueue(this, &Physics2DServerWrapMT::_locked<decltype(&Physics2DServer::area_set_collision_mask), &Physics2DServer::area_set_collision_mask, RID, uint32_t>, p_area, p_mask);
	}
	void area_set_collision_layer(RID p_area, uint32_t p_layer) override {
		if (_call_here(false)) {
			ServerLock lock;
			wrapped_server->area_set_collision_layer(p_area, p_layer);
			return;
		}
		command_queue.enqueue(this, &Physics2DServerWrapMT::_locked<decltype(&Physics2DServer::area_set_collision_layer), &Physics2DServer::area_set_collision_layer, RID, uint32_t>, p_area, p_layer);
	}
	void area_set_monitorable(RID p_area, bool p_monitorable) override {
		if (_call_here(false)) {
			ServerLock lock;
			wrapped_server->area_set_monitorable(p_area, p_monitorable);
			return;
		}
		command_queue.enqueue(this, &Physics2DServerWrapMT::_locked<decltype(&Physics2DServer::area_set_monitorable), &Physics2DServer::area_set_monitorable, RID, bool>, p_area, p_monitorable);
	}
	void area_set_pickable(RID p_area, bool p_pickable) override {
		if (_call_here(false)) {
			ServerLock lock;
			wrapped_server->area_set_pickable(p_area, p_pickable);
			return;
		}
		command_queue.enqueue(this, &Physics2DServerWrapMT::_locked<decltype(&Physics2DServer::area_set_pickable), &Physics2DServer::area_set_pickable, RID, bool>, p_area, p_pickable);
	}
	// Returns nothing, yet asks _call_here with true. Without a server thread it therefore runs on
	// the caller after a flush. With one, a loader that calls this blocks until the records ahead
	// of it, a queued step included, have run.
	void area_set_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) override {
		// The receiver is read when the call runs: it runs while the caller still has it.
		if (_call_here(true)) {
			ServerLock lock;
			wrapped_server->area_set_monitor_callback(p_area, p_receiver, p_method);
			return;
		}
		// The plain waiting form is enough, because there is no value to bring back. p_method is
		// stored as a StringName value, while p_receiver goes in as the bare pointer, which
		// doesn't keep the object alive.
		command_queue.enqueue_and_wait(this, &Physics2DServerWrapMT::_locked<decltype(&Physics2DServer::area_set_monitor_callback), &Physics2DServer::area_set_monitor_callback, RID, Object *, StringName>, p_area, p_receiver, p_method);
	}
	void area_set_area_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) override {
		// The receiver is read when the call runs: it runs while the caller still has it.
		if (_call_here(true)) {
			ServerLock lock;
			wrapped_server->area_set_area_monitor_callback(p_area, p_receiver, p_method);
			return;
		}
		command_queue.enqueue_and_wait(this, &Physics2DServerWrapMT::_locked<decltype(&Physics2DServer::area_set_area_monitor_callback), &Physics2DServer::area_set_area_monitor_callback, RID, Object *, StringName>, p_area, p_receiver, p_method);
	}
	RID body_create() override { return _pool_create(pools[POOL_BODY], &Physics2DServer::body_create); }
	// A loader that adds the shapes first and sets the space last has the body enter the space
	// complete, as the records run in that order. The other way round, a step between two records
	// could meet a body in the space with half its shapes.
	void body_set_space(RID p_body, RID p_space) override {
		if (_call_here(false)) {
			ServerLock lock;
			wrapped_server->body_set_space(p_body, p_space);
			return;
		}
		command_queue.enqueue(this, &Physics2DServerWrapMT::_locked<decltype(&Physics2DServer::body_set_space), &Physics2DServer::body_set_space, RID, RID>, p_body, p_space);
	}
	RID body_get_space(RID p_body) const override {
		if (_call_here(true)) {
			ServerLock lock;
			return wrapped_server->body_get_space(p_body);
		}
		RID ret = RID();
		command_queue.enqueue_and_wait_result(const_cast<Physics2DServerWrapMT *>(this), &Physics2DServerWrapMT::_locked_ret<decltype(&Physics2DServer::body_get_space), &Physics2DServer::body_get_space, RID, RID>, &ret, p_body);
		return ret;
	}
	void body_set_mode(RID p_body, BodyMode p_mode) override {
		if (_call_here(false)) {
			ServerLock lock;
			wrapped_server->body_set_mode(p_body, p_mode);
			return;
		}
		command_queue.enqueue(this, &Physics2DServerWrapMT::_locked<decltype(&Physics2DServer::body_set_mode), &Physics2DServer::body_set_mode, RID, BodyMode>, p_body, p_mode);
	}
	BodyMode body_get_mode(RID p_body) const override {
		if (_call_here(true)) {
			ServerLock lock;
			return wrapped_server->body_get_mode(p_body);
		}
		// Value-initialised, so ret has a definite value, the enumerator for zero, before the
		// record writes to it.
		BodyMode ret = BodyMode();
		command_queue.enqueue_and_wait_result(const_cast<Physics2DServerWrapMT *>(this), &Physics2DServerWrapMT::_locked_ret<decltype(&Physics2DServer::body_get_mode), &Physics2DServer::body_get_mode, BodyMode, RID>, &ret, p_body);
		return ret;
	}
	void body_add_shape(RID p_body, RID p_shape, const Transform2D &p_transform = Transform2D(), bool p_disabled = false) override {
		if (_call_here(false)) {
			ServerLock lock;
			wrapped_server->body_add_shape(p_body, p_shape, p_transform, p_disabled);
			return;
		}
		command_queue.enqueue(this, &Physics2DServerWrapMT::_locked<decltype(&Physics2DServer::body_add_shape), &Physics2DServer::body_add_shape, RID, RID, Transform2D, bool>, p_body, p_shape, p_transform, p_disabled);
	}
	void body_set_shape(RID p_body, int p_shape_idx, RID p_shape) override {
		if (_call_here(false)) {
			ServerLock lock;
			wrapped_server->body_set_shape(p_body, p_shape_idx, p_shape);
			return;
		}
		command_queue.enqueue(this, &Physics2DServerWrapMT::_locked<decltype(&Physics2DServer::body_set_shape), &Physics2DServer::body_set_shape, RID, int, RID>, p_body, p_shape_idx, p_shape);
	}
	void body_set_shape_transform(RID p_body, int p_shape_idx, const Transform2D &p_transform) override {
		if (_call_here(false)) {
			ServerLock lock;
			wrapped_server->body_set_shape_transform(p_body, p_shape_idx, p_transform);
			return;
		}
		command_queue.enqueue(this, &Physics2DServerWrapMT::_locked<decltype(&Physics2DServer::body_set_shape_transform), &Physics2DServer::body_set_shape_transform, RID, int, Transform2D>, p_body, p_shape_idx, p_transform);
	}
	void body_set_shape_metadata(RID p_body, int p_shape_idx, const Variant &p_metadata) override {
		if (_call_here(false)) {
			ServerLock lock;
			wrapped_server->body_set_shape_metadata(p_body, p_shape_idx, p_metadata);
			return;
		}
		command_queue.enqueue(this, &Physics2DServerWrapMT::_locked<decltype(&Physics2DServer::body_set_shape_metadata), &Physics2DServer::body_set_shape_metadata, RID, int, Variant>, p_body, p_shape_idx, p_metadata);
	}
	int body_get_shape_count(RID p_body) const override {
		if (_call_here(true)) {
			ServerLock lock;
			return wrapped_server->body_get_shape_count(p_body);
		}
		int ret = int();
		command_queue.enqueue_and_wait_result(const_cast<Physics2DServerWrapMT *>(this), &Physics2DServerWrapMT::_locked_ret<decltype(&Physics2DServer::body_get_shape_count), &Physics2DServer::body_get_shape_count, int, RID>, &ret, p_body);
		return ret;
	}
	RID body_get_shape(RID p_body, int p_shape_idx) const override {
		if (_call_here(true)) {
			ServerLock lock;
			return wrapped_server->body_get_shape(p_body, p_shape_idx);
		}
		RID ret = RID();
		command_queue.enqueue_and_wait_result(const_cast<Physics2DServerWrapMT *>(this), &Physics2DServerWrapMT::_locked_ret<decltype(&Physics2DServer::body_get_shape), &Physics2DServer::body_get_shape, RID, RID, int>, &ret, p_body, p_shape_idx);
		return ret;
	}
	Transform2D body_get_shape_transform(RID p_body, int p_shape_idx) const override {
		if (_call_here(true)) {
			ServerLock lock;
			return wrapped_server->body_get_shape_transform(p_body, p_shape_idx);
		}
		Transform2D ret = Transform2D();
		command_queue.enqueue_and_wait_result(const_cast<Physics2DServerWrapMT *>(this), &Physics2DServerWrapMT::_locked_ret<decltype(&Physics2DServer::body_get_shape_transform), &Physics2DServer::body_get_shape_transform, Transform2D, RID, int>, &ret, p_body, p_shape_idx);
		return ret;
	}
	// The Variant is written to ret while the caller is blocked, so the two threads don't touch
	// ret at the same time, and the caller gets it by value.
	Variant body_get_shape_metadata(RID p_body, int p_shape_idx) const override {
		if (_call_here(true)) {
			ServerLock lock;
			return wrapped_server->body_get_shape_metadata(p_body, p_shape_idx);
		}
		Variant ret = Variant();
		command_queue.enqueue_and_wait_result(const_cast<Physics2DServerWrapMT *>(this), &Physics2DServerWrapMT::_locked_ret<decltype(&Physics2DServer::body_get_shape_metadata), &Physics2DServer::body_get_shape_metadata, Variant, RID, int>, &ret, p_body, p_shape_idx);
		return ret;
	}
	void body_set_shape_disabled(RID p_body, int p_shape_idx, bool p_disabled) override {
		if (_call_here(false)) {
			ServerLock lock;
			wrapped_server->body_set_shape_disabled(p_body, p_shape_idx, p_disabled);
			return;
		}
		command_queue.enqueue(this, &Physics2DServerWrapMT::_locked<decltype(&Physics2DServer::body_set_shape_disabled), &Physics2DServer::body_set_shape_disabled, RID, int, bool>, p_body, p_shape_idx, p_disabled);
	}
	// p_margin is a float here, not a real_t, and the record's type list says float as well. The
	// list has to follow the interface, or the value would be converted on its way through the
	// queue.
	void body_set_shape_as_one_way_collision(RID p_body, int p_shape_idx, bool p_enable, float p_margin) override {
		if (_call_here(false)) {
			ServerLock lock;
			wrapped_server->body_set_shape_as_one_way_collision(p_body, p_shape_idx, p_enable, p_margin);
			return;
		}
		command_queue.enqueue(this, &Physics2DServerWrapMT::_locked<decltype(&Physics2DServer::body_set_shape_as_one_way_collision), &Physics2DServer::body_set_shape_as_one_way_collision, RID, int, bool, float>, p_body, p_shape_idx, p_enable, p_margin);
	}
	void body_remove_shape(RID p_body, int p_shape_idx) override {
		if (_call_here(false)) {
			ServerLock lock;
			wrapped_server->body_remove_shape(p_body, p_shape_idx);
			return;
		}
		command_queue.enqueue(this, &Physics2DServerWrapMT::_locked<decltype(&Physics2DServer::body_remove_shape), &Physics2DServer::body_remove_shape, RID, int>, p_body, p_shape_idx);
	}
	// One record does the whole clearing. Removing the shapes one by one from a worker would post
	// a record for each, with room for a step in between.
	void body_clear_shapes(RID p_body) override {
		if (_call_here(false)) {
			ServerLock lock;
			wrapped_server->body_clear_shapes(p_body);
			return;
		}
		command_queue.enqueue(this, &Physics2DServerWrapMT::_locked<decltype(&Physics2DServer::body_clear_shapes), &Physics2DServer::body_clear_shapes, RID>, p_body);
	}
	void body_attach_object_instance_id(RID p_body, ObjectID p_id) override {
		if (_call_here(false)) {
			ServerLock lock;
			wrapped_server->body_attach_object_instance_id(p_body, p_id);
			return;
		}
		command_queue.enqueue(this, &Physics2DServerWrapMT::_locked<decltype(&Physics2DServer::body_attach_object_instance_id), &Physics2DServer::body_attach_object_instance_id, RID, ObjectID>, p_body, p_id);
	}
	ObjectID body_get_object_instance_id(RID p_body) const override {
		if (_call_here(true)) {
			ServerLock lock;
			return wrapped_server->body_get_object_instance_id(p_body);
		}
		ObjectID ret = ObjectID();
		command_queue.enqueue_and_wait_result(const_cast<Physics2DServerWrapMT *>(this), &Physics2DServerWrapMT::_locked_ret<decltype(&Physics2DServer::body_get_object_instance_id), &Physics2DServer::body_get_object_instance_id, ObjectID, RID>, &ret, p_body);
		return ret;
	}
	void body_attach_canvas_instance_id(RID p_body, ObjectID p_id) override {
		if (_call_here(false)) {
			ServerLock lock;
			wrapped_server->body_attach_canvas_instance_id(p_body, p_id);
			return;
		}
		command_queue.enqueue(this, &Physics2DServerWrapMT::_locked<decltype(&Physics2DServer::body_attach_canvas_instance_id), &Physics2DServer::body_attach_canvas_instance_id, RID, ObjectID>, p_body, p_id);
	}
	ObjectID body_get_canvas_instance_id(RID p_body) const override {
		if (_call_here(true)) {
			ServerLock lock;
			return wrapped_server->body_get_canvas_instance_id(p_body);
		}
		ObjectID ret = ObjectID();
		command_queue.enqueue_and_wait_result(const_cast<Physics2DServerWrapMT *>(this), &Physics2DServerWrapMT::_locked_ret<decltype(&Physics2DServer::body_get_canvas_instance_id), &Physics2DServer::body_get_canvas_instance_id, ObjectID, RID>, &ret, p_body);
		return ret;
	}
	void body_set_continuous_collision_detection_mode(RID p_body, CCDMode p_mode) override {
		if (_call_here(false)) {
			ServerLock lock;
			wrapped_server->body_set_continuous_collision_detection_mode(p_body, p_mode);
			return;
		}
		command_queue.enqueue(this, &Physics2DServerWrapMT::_locked<decltype(&Physics2DServer::body_set_continuous_collision_detection_mode), &Physics2DServer::body_set_continuous_collision_detection_mode, RID, CCDMode>, p_body, p_mode);
	}
	CCDMode body_get_continuous_collision_detection_mode(RID p_body) const override {
		if (_call_here(true)) {
			ServerLock lock;
			return wrapped_server->body_get_continuous_collision_detection_mode(p_body);
		}
		CCDMode ret = CCDMode();
		command_queue.enqueue_and_wait_result(const_cast<Physics2DServerWrapMT *>(this), &Physics2DServerWrapMT::_locked_ret<decltype(&Physics2DServer::body_get_continuous_collision_detection_mode), &Physics2DServer::body_get_continuous_collision_detection_mode, CCDMode, RID>, &ret, p_body);
		return ret;
	}
	// Layer and mask are set by two calls and so by two records: a step may run in between and see
	// the new layer with the old mask. Setting both before the body enters a space keeps such a
	// step from mattering.
	void body_set_collision_layer(RID p_body, uint32_t p_layer) override {
		if (_call_here(false)) {
			ServerLock lock;
			wrapped_server->body_set_collision_layer(p_body, p_layer);
			return;
		}
		command_queue.enqueue(this, &Physics2DServerWrapMT::_locked<decltype(&Physics2DServer::body_set_collision_layer), &Physics2DServer::body_set_collision_layer, RID, uint32_t>, p_body, p_layer);
	}
	uint32_t body_get_collision_layer(RID p_body) const override {
		if (_call_here(true)) {
			ServerLock lock;
			return wrapped_server->body_get_collision_layer(p_body);
		}
		uint32_t ret = uint32_t();
		command_queue.enqueue_and_wait_result(const_cast<Physics2DServerWrapMT *>(this), &Physics2DServerWrapMT::_locked_ret<decltype(&Physics2DServer::body_get_collision_layer), &Physics2DServer::body_get_collision_layer, uint32_t, RID>, &ret, p_body);
		return ret;
	}
	void body_set_collision_mask(RID p_body, uint32_t p_mask) override {
		if (_call_here(false)) {
			ServerLock lock;
			wrapped_server->body_set_collision_mask(p_body, p_mask);
			return;
		}
		command_queue.enqueue(this, &Physics2DServerWrapMT::_locked<decltype(&Physics2DServer::body_set_collision_mask), &Physics2DServer::body_set_collision_mask, RID, uint32_t>, p_body, p_mask);
	}
	uint32_t body_get_collision_mask(RID p_body) const override {
		if (_call_here(true)) {
			ServerLock lock;
			return wrapped_server->body_get_collision_mask(p_body);
		}
		uint32_t ret = uint32_t();
		command_queue.enqueue_and_wait_result(const_cast<Physics2DServerWrapMT *>(this), &Physics2DServerWrapMT::_locked_ret<decltype(&Physics2DServer::body_get_collision_mask), &Physics2DServer::body_get_collision_mask, uint32_t, RID>, &ret, p_body);
		return ret;
	}
	void body_set_param(RID p_body, BodyParameter p_param, real_t p_value) override {
		if (_call_here(false)) {
			ServerLock lock;
			wrapped_server->body_set_param(p_body, p_param, p_value);
			return;
		}
		command_queue.enqueue(this, &Physics2DServerWrapMT::_locked<decltype(&Physics2DServer::body_set_param), &Physics2DServer::body_set_param, RID, BodyParameter, real_t>, p_body, p_param, p_value);
	}
	real_t body_get_param(RID p_body, BodyParameter p_param) const override {
		if (_call_here(true)) {
			ServerLock lock;
			return wrapped_server->body_get_param(p_body, p_param);
		}
		real_t ret = real_t();
		command_queue.enqueue_and_wait_result(const_cast<Physics2DServerWrapMT *>(this), &Physics2DServerWrapMT::_locked_ret<decltype(&Physics2DServer::body_get_param), &Physics2DServer::body_get_param, real_t, RID, BodyParameter>, &ret, p_body, p_param);
		return ret;
	}
	// From a worker without a server thread, the state changes when the queue is next run: at the
	// owning thread's next direct call or step, or when a thread that needs an answer flushes it,
	// whichever comes first.
	void body_set_state(RID p_body, BodyState p_state, const Variant &p_variant) override {
		if (_call_here(false)) {
			ServerLock lock;
			wrapped_server->body_set_state(p_body, p_state, p_variant);
			return;
		}
		command_queue.enqueue(this, &Physics2DServerWrapMT::_locked<decltype(&Physics2DServer::body_set_state), &Physics2DServer::body_set_state, RID, BodyState, Variant>, p_body, p_state, p_variant);
	}
	// With a server thread, this goes through the queue even for the main thread.
	// body_get_direct_state takes just the lock, so it is quicker to reach, but what it shows may
	// be older than the records still waiting.
	Variant body_get_state(RID p_body, BodyState p_state) const override {
		if (_call_here(true)) {
			ServerLock lock;
			return wrapped_server->body_get_state(p_body, p_state);
		}
		Variant ret = Variant();
		command_queue.enqueue_and_wait_result(const_cast<Physics2DServerWrapMT *>(this), &Physics2DServerWrapMT::_locked_ret<decltype(&Physics2DServer::body_get_state), &Physics2DServer::body_get_state, Variant, RID, BodyState>, &ret, p_body, p_state);
		return ret;
	}
	void body_set_applied_force(RID p_body, const Vector2 &p_force) override {
		if (_call_here(false)) {
			ServerLock lock;
			wrapped_server->body_set_applied_force(p_body, p_force);
			return;
		}
		command_queue.enqueue(this, &Physics2DServerWrapMT::_locked<decltype(&Physics2DServer::body_set_applied_force), &Physics2DServer::body_set_applied_force, RID, Vector2>, p_body, p_force);
	}
	Vector2 body_get_applied_force(RID p_body) const override {
		if (_call_here(true)) {
			ServerLock lock;
			return wrapped_server->body_get_applied_force(p_body);
		}
		Vector2 ret = Vector2();
		command_queue.enqueue_and_wait_result(const_cast<Physics2DServerWrapMT *>(this), &Physics2DServerWrapMT::_locked_ret<decltype(&Physics2DServer::body_get_applied_force), &Physics2DServer::body_get_applied_force, Vector2, RID>, &ret, p_body);
		return ret;
	}
	void body_set_applied_torque(RID p_body, real_t p_torque) override {
		if (_call_here(false)) {
			ServerLock lock;
			wrapped_server->body_set_applied_torque(p_body, p_torque);
			return;
		}
		command_queue.enqueue(this, &Physics2DServerWrapMT::_locked<decltype(&Physics2DServer::body_set_applied_torque), &Physics2DServer::body_set_applied_torque, RID, real_t>, p_body, p_torque);
	}
	real_t body_get_applied_torque(RID p_body) const override {
		if (_call_here(true)) {
			ServerLock lock;
			return wrapped_server->body_get_applied_torque(p_body);
		}
		real_t ret = real_t();
		command_queue.enqueue_and_wait_result(const_cast<Physics2DServerWrapMT *>(this), &Physics2DServerWrapMT::_locked_ret<decltype(&Physics2DServer::body_get_applied_torque), &Physics2DServer::body_get_applied_torque, real_t, RID>, &ret, p_body);
		return ret;
	}
	void body_add_central_force(RID p_body, const Vector2 &p_force) override {
		if (_call_here(false)) {
			ServerLock lock;
			wrapped_server->body_add_central_force(p_body, p_force);
			return;
		}
		command_queue.enqueue(this, &Physics2DServerWrapMT::_locked<decltype(&Physics2DServer::body_add_central_force), &Physics2DServer::body_add_central_force, RID, Vector2>, p_body, p_force);
	}
	// p_offset and p_force are both Vector2, so the compiler can't catch a swap. The interface,
	// the direct call and the record have to name them in the same order. The same goes for
	// body_apply_impulse.
	void body_add_force(RID p_body, const Vector2 &p_offset, const Vector2 &p_force) override {
		if (_call_here(false)) {
			ServerLock lock;
			wrapped_server->body_add_force(p_body, p_offset, p_force);
			return;
		}
		command_queue.enqueue(this, &Physics2DServerWrapMT::_locked<decltype(&Physics2DServer::body_add_force), &Physics2DServer::body_add_force, RID, Vector2, Vector2>, p_body, p_offset, p_force);
	}
	void body_add_torque(RID p_body, real_t p_torque) override {
		if (_call_here(false)) {
			ServerLock lock;
			wrapped_server->body_add_torque(p_body, p_torque);
			return;
		}
		command_queue.enqueue(this, &Physics2DServerWrapMT::_locked<decltype(&Physics2DServer::body_add_torque), &Physics2DServer::body_add_torque, RID, real_t>, p_body, p_torque);
	}
	// The impulse reaches the body when the record runs. Posted before the main thread calls step,
	// it is ahead of that step in the server thread's queue; posted after, it counts for the step
	// that follows.
	void body_apply_central_impulse(RID p_body, const Vector2 &p_impulse) override {
		if (_call_here(false)) {
			ServerLock lock;
			wrapped_server->body_apply_central_impulse(p_body, p_impulse);
			return;
		}
		command_queue.enqueue(this, &Physics2DServerWrapMT::_locked<decltype(&Physics2DServer::body_apply_central_impulse), &Physics2DServer::body_apply_central_impulse, RID, Vector2>, p_body, p_impulse);
	}
	void body_apply_torque_impulse(RID p_body, real_t p_torque) override {
		if (_call_here(false)) {
			ServerLock lock;
			wrapped_server->body_apply_torque_impulse(p_body, p_torque);
			return;
		}
		command_queue.enqueue(this, &Physics2DServerWrapMT::_locked<decltype(&Physics2DServer::body_apply_torque_impulse), &Physics2DServer::body_apply_torque_impulse, RID, real_t>, p_body, p_torque);
	}
	void body_apply_impulse(RID p_body, const Vector2 &p_offset, const Vector2 &p_impulse) override {
		if (_call_here(false)) {
			ServerLock lock;
			wrapped_server->body_apply_impulse(p_body, p_offset, p_impulse);
			return;
		}
		command_queue.enqueue(this, &Physics2DServerWrapMT::_locked<decltype(&Physics2DServer::body_apply_impulse), &Physics2DServer::body_apply_impulse, RID, Vector2, Vector2>, p_body, p_offset, p_impulse);
	}
	void body_set_axis_velocity(RID p_body, const Vector2 &p_axis_velocity) override {
		if (_call_here(false)) {
			ServerLock lock;
			wrapped_server->body_set_axis_velocity(p_body, p_axis_velocity);
			return;
		}
		command_queue.enqueue(this, &Physics2DServerWrapMT::_locked<decltype(&Physics2DServer::body_set_axis_velocity), &Physics2DServer::body_set_axis_velocity, RID, Vector2>, p_body, p_axis_velocity);
	}
	// Both bodies are looked up when the record runs, not when it is posted. If a free_rid for one
	// of them was queued earlier, that handle finds nothing by then.
	void body_add_collision_exception(RID p_body, RID p_body_b) override {
		if (_call_here(false)) {
			ServerLock lock;
			wrapped_server->body_add_collision_exception(p_body, p_body_b);
			return;
		}
		command_queue.enqueue(this, &Physics2DServerWrapMT::_locked<decltype(&Physics2DServer::body_add_collision_exception), &Physics2DServer::body_add_collision_exception, RID, RID>, p_body, p_body_b);
	}
	void body_remove_collision_exception(RID p_body, RID p_body_b) override {
		if (_call_here(false)) {
			ServerLock lock;
			wrapped_server->body_remove_collision_exception(p_body, p_body_b);
			return;
		}
		command_queue.enqueue(this, &Physics2DServerWrapMT::_locked<decltype(&Physics2DServer::body_remove_collision_exception), &Physics2DServer::body_remove_collision_exception, RID, RID>, p_body, p_body_b);
	}
	// The list belongs to the caller and is filled by whichever thread runs the call. The caller
	// is blocked meanwhile, so the one thing it has to see to is that no third thread uses the
	// list.
	void body_get_collision_exceptions(RID p_body, List<RID> *p_exceptions) override {
		if (_call_here(true)) {
			ServerLock lock;
			wrapped_server->body_get_collision_exceptions(p_body, p_exceptions);
			return;
		}
		command_queue.enqueue_and_wait(this, &Physics2DServerWrapMT::_locked<decltype(&Physics2DServer::body_get_collision_exceptions), &Physics2DServer::body_get_collision_exceptions, RID, List<RID> *>, p_body, p_exceptions);
	}
	void body_set_max_contacts_reported(RID p_body, int p_contacts) override {
		if (_call_here(false)) {
			ServerLock lock;
			wrapped_server->body_set_max_contacts_reported(p_body, p_contacts);
			return;
		}
		command_queue.enqueue(this, &Physics2DServerWrapMT::_locked<decltype(&Physics2DServer::body_set_max_contacts_reported), &Physics2DServer::body_set_max_contacts_reported, RID, int>, p_body, p_contacts);
	}
	int body_get_max_contacts_reported(RID p_body) const override {
		if (_call_here(true)) {
			ServerLock lock;
			return wrapped_server->body_get_max_contacts_reported(p_body);
		}
		int ret = int();
		command_queue.enqueue_and_wait_result(const_cast<Physics2DServerWrapMT *>(this), &Physics2DServerWrapMT::_locked_ret<decltype(&Physics2DServer::body_get_max_contacts_reported), &Physics2DServer::body_get_max_contacts_reported, int, RID>, &ret, p_body);
		return ret;
	}
	void body_set_contacts_reported_depth_threshold(RID p_body, real_t p_threshold) override {
		if (_call_here(false)) {
			ServerLock lock;
			wrapped_server->body_set_contacts_reported_depth_threshold(p_body, p_threshold);
			return;
		}
		command_queue.enqueue(this, &Physics2DServerWrapMT::_locked<decltype(&Physics2DServer::body_set_contacts_reported_depth_threshold), &Physics2DServer::body_set_contacts_reported_depth_threshold, RID, real_t>, p_body, p_threshold);
	}
	real_t body_get_contacts_reported_depth_threshold(RID p_body) const override {
		if (_call_here(true)) {
			ServerLock lock;
			return wrapped_server->body_get_contacts_reported_depth_threshold(p_body);
		}
		real_t ret = real_t();
		command_queue.enqueue_and_wait_result(const_cast<Physics2DServerWrapMT *>(this), &Physics2DServerWrapMT::_locked_ret<decltype(&Physics2DServer::body_get_contacts_reported_depth_threshold), &Physics2DServer::body_get_contacts_reported_depth_threshold, real_t, RID>, &ret, p_body);
		return ret;
	}
	void body_set_omit_force_integration(RID p_body, bool p_omit) override {
		if (_call_here(false)) {
			ServerLock lock;
			wrapped_server->body_set_omit_force_integration(p_body, p_omit);
			return;
		}
		command_queue.enqueue(this, &Physics2DServerWrapMT::_locked<decltype(&Physics2DServer::body_set_omit_force_integration), &Physics2DServer::body_set_omit_force_integration, RID, bool>, p_body, p_omit);
	}
	bool body_is_omitting_force_integration(RID p_body) const override {
		if (_call_here(true)) {
			ServerLock lock;
			return wrapped_server->body_is_omitting_force_integration(p_body);
		}
		bool ret = bool();
		command_queue.enqueue_and_wait_result(const_cast<Physics2DServerWrapMT *>(this), &Physics2DServerWrapMT::_locked_ret<decltype(&Physics2DServer::body_is_omitting_force_integration), &Physics2DServer::body_is_omitting_force_integration, bool, RID>, &ret, p_body);
		return ret;
	}
	// Waits as the area callbacks do. The default p_udata is a temporary, and the record holds it
	// as a Variant value next to the bare receiver pointer.
	void body_set_force_integration_callback(RID p_body, Object *p_receiver, const StringName &p_method, const Variant &p_udata = Variant()) override {
		// The receiver is read when the call runs: it runs while the caller still has it.
		if (_call_here(true)) {
			ServerLock lock;
			wrapped_server->body_set_force_integration_callback(p_body, p_receiver, p_method, p_udata);
			return;
		}
		command_queue.enqueue_and_wait(this, &Physics2DServerWrapMT::_locked<decltype(&Physics2DServer::body_set_force_integration_callback), &Physics2DServer::body_set_force_integration_callback, RID, Object *, StringName, Variant>, p_body, p_receiver, p_method, p_udata);
	}
	// Runs on the thread that calls it, without asking _call_here. The lock makes it wait for a
	// step in progress, but records still queued don't run first, so the answer reflects what has
	// been applied so far. The results are written straight into the caller's storage before the
	// call returns.
	bool body_collide_shape(RID p_body, int p_body_shape, RID p_shape, const Transform2D &p_shape_xform, const Vector2 &p_motion, Vector2 *r_results, int p_result_max, int &r_result_count) override {
		ServerLock lock;
		return wrapped_server->body_collide_shape(p_body, p_body_shape, p_shape, p_shape_xform, p_motion, r_results, p_result_max, r_result_count);
	}
	void body_set_pickable(RID p_body, bool p_pickable) override {
		if (_call_here(false)) {
			ServerLock lock;
			wrapped_server->body_set_pickable(p_body, p_pickable);
			return;
		}
		command_queue.enqueue(this, &Physics2DServerWrapMT::_locked<decltype(&Physics2DServer::body_set_pickable), &Physics2DServer::body_set_pickable, RID, bool>, p_body, p_pickable);
	}
	// The same rule of timing as for space_get_direct_state: the lock ends with this call, so the
	// returned object is meant for use between sync and the next step.
	Physics2DDirectBodyState * body_get_direct_state(RID p_body) override {
		ERR_FAIL_COND_V(main_thread != Thread::get_caller_id(), nullptr);
		ServerLock lock;
		return wrapped_server->body_get_direct_state(p_body);
	}
	// r_result stays null when the caller wants just the answer. A refused thread also gets false,
	// so false from a thread other than the main one says nothing about the motion.
	bool body_test_motion(RID p_body, const Transform2D &p_from, const Vector2 &p_motion, bool p_infinite_inertia, real_t p_margin = 0.08, MotionResult *r_result = nullptr, bool p_exclude_raycast_shapes = true) override {
		ERR_FAIL_COND_V(main_thread != Thread::get_caller_id(), false);
		ServerLock lock;
		return wrapped_server->body_test_motion(p_body, p_from, p_motion, p_infinite_inertia, p_margin, r_result, p_exclude_raycast_shapes);
	}
	// A refused call returns false, which reads as 0 in the int result, with r_recover_motion and
	// r_results as the caller left them.
	int body_test_ray_separation(RID p_body, const Transform2D &p_transform, bool p_infinite_inertia, Vector2 &r_recover_motion, SeparationResult *r_results, int p_result_max, real_t p_margin = 0.08) override {
		ERR_FAIL_COND_V(main_thread != Thread::get_caller_id(), false);
		ServerLock lock;
		return wrapped_server->body_test_ray_separation(p_body, p_transform, p_infinite_inertia, r_recover_motion, r_results, p_result_max, p_margin);
	}
	// A joint already exists when its creator gets the handle back, because the joint creates
	// wait. A record posted right after with that handle therefore finds it.
	void joint_set_param(RID p_joint, JointParam p_param, real_t p_value) override {
		if (_call_here(false)) {
			ServerLock lock;
			wrapped_server->joint_set_param(p_joint, p_param, p_value);
			return;
		}
		command_queue.enqueue(this, &Physics2DServerWrapMT::_locked<decltype(&Physics2DServer::joint_set_param), &Physics2DServer::joint_set_param, RID, JointParam, real_t>, p_joint, p_param, p_value);
	}
	real_t joint_get_param(RID p_joint, JointParam p_param) const override {
		if (_call_here(true)) {
			ServerLock lock;
			return wrapped_server->joint_get_param(p_joint, p_param);
		}
		real_t ret = real_t();
		command_queue.enqueue_and_wait_result(const_cast<Physics2DServerWrapMT *>(this), &Physics2DServerWrapMT::_locked_ret<decltype(&Physics2DServer::joint_get_param), &Physics2DServer::joint_get_param, real_t, RID, JointParam>, &ret, p_joint, p_param);
		return ret;
	}
	void joint_disable_collisions_between_bodies(RID p_joint, bool p_disable) override {
		if (_call_here(false)) {
			ServerLock lock;
			wrapped_server->joint_disable_collisions_between_bodies(p_joint, p_disable);
			return;
		}
		command_queue.enqueue(this, &Physics2DServerWrapMT::_locked<decltype(&Physics2DServer::joint_disable_collisions_between_bodies), &Physics2DServer::joint_disable_collisions_between_bodies, RID, bool>, p_joint, p_disable);
	}
	bool joint_is_disabled_collisions_between_bodies(RID p_joint) const override {
		if (_call_here(true)) {
			ServerLock lock;
			return wrapped_server->joint_is_disabled_collisions_between_bodies(p_joint);
		}
		bool ret = bool();
		command_queue.enqueue_and_wait_result(const_cast<Physics2DServerWrapMT *>(this), &Physics2DServerWrapMT::_locked_ret<decltype(&Physics2DServer::joint_is_disabled_collisions_between_bodies), &Physics2DServer::joint_is_disabled_collisions_between_bodies, bool, RID>, &ret, p_joint);
		return ret;
	}
	// No pool here: a joint is made from its anchor and its bodies, so nothing can be made ahead.
	// The caller waits for the handle, and by then the records queued before, such as those that
	// set up p_body_a, have run.
	RID pin_joint_create(const Vector2 &p_anchor, RID p_body_a, RID p_body_b = RID()) override {
		if (_call_here(true)) {
			ServerLock lock;
			return wrapped_server->pin_joint_create(p_anchor, p_body_a, p_body_b);
		}
		RID ret = RID();
		command_queue.enqueue_and_wait_result(this, &Physics2DServerWrapMT::_locked_ret<decltype(&Physics2DServer::pin_joint_create), &Physics2DServer::pin_joint_create, RID, Vector2, RID, RID>, &ret, p_anchor, p_body_a, p_body_b);
		return ret;
	}
	// The record's type list starts with the return type, then has three Vector2 and two RID.
	// Within each group a swap would still compile, so the order has to be checked against the
	// interface by eye.
	RID groove_joint_create(const Vector2 &p_a_groove1, const Vector2 &p_a_groove2, const Vector2 &p_b_anchor, RID p_body_a, RID p_body_b) override {
		if (_call_here(true)) {
			ServerLock lock;
			return wrapped_server->groove_joint_create(p_a_groove1, p_a_groove2, p_b_anchor, p_body_a, p_body_b);
		}
		RID ret = RID();
		command_queue.enqueue_and_wait_result(this, &Physics2DServerWrapMT::_locked_ret<decltype(&Physics2DServer::groove_joint_create), &Physics2DServer::groove_joint_create, RID, Vector2, Vector2, Vector2, RID, RID>, &ret, p_a_groove1, p_a_groove2, p_b_anchor, p_body_a, p_body_b);
		return ret;
	}
	// From a worker with a server thread, ten joints cost ten waits, where ten bodies may be
	// served by a single refill.
	RID damped_spring_joint_create(const Vector2 &p_anchor_a, const Vector2 &p_anchor_b, RID p_body_a, RID p_body_b = RID()) override {
		if (_call_here(true)) {
			ServerLock lock;
			return wrapped_server->damped_spring_joint_create(p_anchor_a, p_anchor_b, p_body_a, p_body_b);
		}
		RID ret = RID();
		command_queue.enqueue_and_wait_result(this, &Physics2DServerWrapMT::_locked_ret<decltype(&Physics2DServer::damped_spring_joint_create), &Physics2DServer::damped_spring_joint_create, RID, Vector2, Vector2, RID, RID>, &ret, p_anchor_a, p_anchor_b, p_body_a, p_body_b);
		return ret;
	}
	// Nothing here tests whether p_joint is a pin joint: the handle is passed on as it came, and
	// the kind is a matter for the wrapped server when the call runs.
	void pin_joint_set_param(RID p_joint, PinJointParam p_param, real_t p_value) override {
		if (_call_here(false)) {
			ServerLock lock;
			wrapped_server->pin_joint_set_param(p_joint, p_param, p_value);
			return;
		}
		command_queue.enqueue(this, &Physics2DServerWrapMT::_locked<decltype(&Physics2DServer::pin_joint_set_param), &Physics2DServer::pin_joint_set_param, RID, PinJointParam, real_t>, p_joint, p_param, p_value);
	}
	real_t pin_joint_get_param(RID p_joint, PinJointParam p_param) const override {
		if (_call_here(true)) {
			ServerLock lock;
			return wrapped_server->pin_joint_get_param(p_joint, p_param);
		}
		real_t ret = real_t();
		command_queue.enqueue_and_wait_result(const_cast<Physics2DServerWrapMT *>(this), &Physics2DServerWrapMT::_locked_ret<decltype(&Physics2DServer::pin_joint_get_param), &Physics2DServer::pin_joint_get_param, real_t, RID, PinJointParam>, &ret, p_joint, p_param);
		return ret;
	}
	void damped_string_joint_set_param(RID p_joint, DampedStringParam p_param, real_t p_value) override {
		if (_call_here(false)) {
			ServerLock lock;
			wrapped_server->damped_string_joint_set_param(p_joint, p_param, p_value);
			return;
		}
		command_queue.enqueue(this, &Physics2DServerWrapMT::_locked<decltype(&Physics2DServer::damped_string_joint_set_param), &Physics2DServer::damped_string_joint_set_param, RID, DampedStringParam, real_t>, p_joint, p_param, p_value);
	}
	real_t damped_string_joint_get_param(RID p_joint, DampedStringParam p_param) const override {
		if (_call_here(true)) {
			ServerLock lock;
			return wrapped_server->damped_string_joint_get_param(p_joint, p_param);
		}
		real_t ret = real_t();
		command_queue.enqueue_and_wait_result(const_cast<Physics2DServerWrapMT *>(this), &Physics2DServerWrapMT::_locked_ret<decltype(&Physics2DServer::damped_string_joint_get_param), &Physics2DServer::damped_string_joint_get_param, real_t, RID, DampedStringParam>, &ret, p_joint, p_param);
		return ret;
	}
	JointType joint_get_type(RID p_joint) const override {
		if (_call_here(true)) {
			ServerLock lock;
			return wrapped_server->joint_get_type(p_joint);
		}
		JointType ret = JointType();
		command_queue.enqueue_and_wait_result(const_cast<Physics2DServerWrapMT *>(this), &Physics2DServerWrapMT::_locked_ret<decltype(&Physics2DServer::joint_get_type), &Physics2DServer::joint_get_type, JointType, RID>, &ret, p_joint);
		return ret;
	}
	// Runs in queue order, so records posted earlier with this handle still find the object, and
	// those posted later don't. A handle taken from a pool doesn't go back to it: a later create
	// hands out a different, already made object or refills.
	void free_rid(RID p_rid) override {
		if (_call_here(false)) {
			ServerLock lock;
			wrapped_server->free_rid(p_rid);
			return;
		}
		command_queue.enqueue(this, &Physics2DServerWrapMT::_locked<decltype(&Physics2DServer::free_rid), &Physics2DServer::free_rid, RID>, p_rid);
	}
	// With a server thread this is queued behind the steps already posted, so switching off from
	// the main thread takes effect after them and doesn't cut a step short.
	void set_active(bool p_active) override {
		if (_call_here(false)) {
			ServerLock lock;
			wrapped_server->set_active(p_active);
			return;
		}
		command_queue.enqueue(this, &Physics2DServerWrapMT::_locked<decltype(&Physics2DServer::set_active), &Physics2DServer::set_active, bool>, p_active);
	}
	// Blocks until the wrapped server is set up. With a thread of its own it starts the loop and
	// polls server_thread_ready; without one it runs the wrapped init on the caller under the
	// lock. initialized is set last, so that calls which wait are not posted before something runs
	// the queue.
	void init() override;
	// With a running server thread it posts the step and returns, so the results are there after
	// the next sync. Otherwise it holds the lock over both the flush and the step: records queued
	// so far take effect in this step, and another thread's direct call can't get between the two.
	void step(float p_step) override;
	// With a running server thread, waits for the step posted before it, then passes the call on
	// under the lock. It belongs once to each step: left out, the posts of step_done pile up, and
	// a later sync would return before its own step is done.
	void sync() override;
	// Runs on the caller with the lock held throughout. A callback delivered from here that calls
	// the wrapper again is on a thread that holds the lock, so _call_here sends it straight
	// through instead of posting a record.
	void flush_queries() override {
		ServerLock lock;
		wrapped_server->flush_queries();
	}
	void end_sync() override {
		ServerLock lock;
		wrapped_server->end_sync();
	}
	// Posts the exit record and joins the server thread, or flushes and finishes on the caller.
	// Then finished is set and the pools are released. The frees can come this late because the
	// wrapped server itself exists until the destructor.
	void finish() override;
	// Takes the lock, so a thread that asks while another one flushes waits until the flush is
	// over and then reads the flag. A callback inside the flush already holds the lock and reads
	// the flag in the middle of it.
	bool is_flushing_queries() const override {
		ServerLock lock;
		return wrapped_server->is_flushing_queries();
	}
	void set_collision_iterations(int p_iterations) override {
		if (_call_here(false)) {
			ServerLock lock;
			wrapped_server->set_collision_iterations(p_iterations);
			return;
		}
		command_queue.enqueue(this, &Physics2DServerWrapMT::_locked<decltype(&Physics2DServer::set_collision_iterations), &Physics2DServer::set_collision_iterations, int>, p_iterations);
	}
	// Skips the queue but not the lock: the numbers can't be read in the middle of a step, and a
	// call made during one waits until it ends. Records still queued aren't reflected.
	int get_process_info(ProcessInfo p_info) override {
		ServerLock lock;
		return wrapped_server->get_process_info(p_info);
	}

	// Ownership stays with the wrapper. Calls through this pointer use neither the queue nor the
	// lock, so a caller has to hold ServerLock itself when another thread may be in the server.
	Physics2DServer *get_wrapped_server() const { return wrapped_server; }
	bool is_using_own_thread() const { return own_thread; }
	// The value after clamping: a setting of 900 reads back as 500, and one of -5 as 0.
	int get_pool_prealloc() const { return pool_prealloc; }
	// Reports the queue's own size, which was settled at construction: a later change to the
	// project setting doesn't show here.
	uint32_t get_queue_size() const { return command_queue.get_command_mem_size(); }

	// Takes ownership of p_contained, which must not be null.
	Physics2DServerWrapMT(Physics2DServer *p_contained, bool p_create_thread);
	// Calls finish first if the server thread still runs, since that thread uses this object's
	// queue and the wrapped server. The wrapped server is deleted after that. Following an earlier
	// finish there is no thread left to end, and the delete is what remains.
	~Physics2DServerWrapMT() override;
};

#endif // ZARVO_PHYSICS_2D_SERVER_WRAP_MT_H
