#ifndef ZARVO_AUDIO_SHARED_H
#define ZARVO_AUDIO_SHARED_H

// What the audio server's threads share, and how.
//
// - The mixing thread is the driver's. It runs each mix step with the server lock held
//   (`AudioServer::lock`, the driver's recursive mutex): it calls the players' mix
//   callbacks, mixes their playbacks and runs the buses' effect instances. Between two
//   blocks it sleeps without the lock; a block that ends late is followed by a whole
//   period's sleep all the same (the headless driver drops the lost time), so a game
//   thread waits for the lock at most one block, even when the mix falls behind.
// - The game's threads (the main thread, and script threads) make and change players,
//   streams, buses and effects, and ask them what they play.
//
// Every field that the mixing thread reads or writes while a game thread may read or
// change it is one of two kinds, and no other:
// - an `AudioShared` value: one atomic, read and written whole, with no order towards any
//   other field. The mixer reads it once at the start of a block (one mix callback, one
//   effect's `process`), so a change is heard at the next block, never halfway through
//   one. Settings of players and effect parameters are of this kind.
// - or touched only under the server lock, on both sides (`AudioLock`). State that must
//   change together with other state is of this kind: a playback's position with its
//   active flag and its decoder, a stream's data with the playbacks that read it, a
//   bus's records. A game thread asks a playback anything only under the lock.
//
// Rings with one writer and one reader (a generator's frames, a capture or record
// buffer, the resampler of a video's sound) take neither: each side writes only its own
// atomic position, after the data it covers, and reads the other's before the data it
// covers. The spectrum analyzer's history has no reader position, so the mixer may
// overwrite the frame a query reads: its bins are `AudioShared` values, written before
// the index and time that a query reads first.

#include <atomic>

class AudioServer;

// A value that one thread writes and another reads whole, without the server lock, and
// that records holding it still copy like a plain field.
template <class T>
class AudioShared {
	std::atomic<T> value;

public:
	AudioShared(T p_value = T()) :
			value(p_value) {}
	AudioShared(const AudioShared &p_other) :
			value(p_other.get()) {}
	AudioShared &operator=(const AudioShared &p_other) {
		set(p_other.get());
		return *this;
	}
	AudioShared &operator=(T p_value) {
		set(p_value);
		return *this;
	}
	T get() const { return value.load(std::memory_order_relaxed); }
	void set(T p_value) { value.store(p_value, std::memory_order_relaxed); }
	operator T() const { return get(); }
};

// Holds the server lock for its scope; nothing when there is no server (tools that list
// classes make audio objects without one).
class AudioLock {
	AudioServer *server;

public:
	AudioLock();
	// The lock of that server; a server made by name has one of its own.
	explicit AudioLock(const AudioServer *p_server);
	~AudioLock();
	AudioLock(const AudioLock &) = delete;
	AudioLock &operator=(const AudioLock &) = delete;
};

#endif // ZARVO_AUDIO_SHARED_H
