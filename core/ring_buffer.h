#ifndef ZARVO_RING_BUFFER_H
#define ZARVO_RING_BUFFER_H

// A first-in, first-out ring on a Vector whose size is a power of two. The ring is empty
// when the read and write positions meet, so one slot always stays free: a ring of size s
// holds at most s - 1 elements.

#include <algorithm>

#include "core/vector.h"

template <class T>
class RingQueue {
	Vector<T> data;
	int read_position = 0;
	int write_position = 0;
	int index_mask = 0;

	// Copies up to p_count queued elements from p_from on, wrapping, without moving the
	// read position. Returns the position after the last one copied.
	int _copy_out(T *p_buf, int p_from, int p_count) const {
		const T *r = data.ptr();
		int size = data.size();
		int pos = p_from;
		int dst = 0;
		while (p_count > 0) {
			int end = MIN(pos + p_count, size);
			int total = end - pos;
			std::copy(r + pos, r + pos + total, p_buf + dst);
			dst += total;
			p_count -= total;
			pos = (pos + total) & index_mask;
		}
		return pos;
	}

public:
	_FORCE_INLINE_ int size() const { return data.size(); }

	// Elements that can still be written.
	int space_left() const {
		int left = read_position - write_position;
		if (left < 0) {
			return size() + left - 1;
		}
		if (left == 0) {
			return size() - 1;
		}
		return left - 1;
	}

	// Elements waiting to be read.
	int data_left() const {
		int queued = size() - space_left() - 1;
		return queued > 0 ? queued : 0;
	}

	Error write(const T &p_value) {
		ERR_FAIL_COND_V_AT("core/ring_buffer", 145, space_left() < 1, FAILED);
		int pos = write_position;
		write_position = (write_position + 1) & index_mask;
		data.set(pos, p_value);
		return OK;
	}

	// Writes as many of the p_count elements as fit; returns how many that was.
	int write(const T *p_buf, int p_count) {
		int count = MIN(MAX(p_count, 0), space_left());
		if (count <= 0) {
			return 0;
		}
		T *w = data.ptrw();
		int size = data.size();
		int src = 0;
		int left = count;
		while (left > 0) {
			int end = MIN(write_position + left, size);
			int total = end - write_position;
			// One block copy: a byte ring written element by element reloads the
			// positions after every byte, since the bytes may alias them.
			std::copy(p_buf + src, p_buf + src + total, w + write_position);
			src += total;
			left -= total;
			write_position = (write_position + total) & index_mask;
		}
		return count;
	}

	// The next element; on an empty ring a default value, with a report.
	T read() {
		ERR_FAIL_COND_V(data_left() < 1, T());
		int pos = read_position;
		read_position = (read_position + 1) & index_mask;
		return data[pos];
	}

	// Reads up to p_count elements into p_buf; returns how many it read. Without
	// p_advance they stay queued (a peek).
	int read(T *p_buf, int p_count, bool p_advance = true) {
		int count = MIN(MAX(p_count, 0), data_left());
		if (count <= 0) {
			return 0;
		}
		int pos = _copy_out(p_buf, read_position, count);
		if (p_advance) {
			read_position = pos;
		}
		return count;
	}

	// Copies up to p_count queued elements, starting p_offset elements after the next one
	// to read, without consuming them; returns how many it copied.
	int copy(T *p_buf, int p_offset, int p_count) const {
		int left = data_left();
		if (p_offset < 0 || p_offset >= left) {
			return 0;
		}
		int count = MIN(MAX(p_count, 0), left - p_offset);
		_copy_out(p_buf, (read_position + p_offset) & index_mask, count);
		return count;
	}

	// Drops up to p_count queued elements; returns how many it dropped.
	int advance_read(int p_count) {
		int count = MIN(MAX(p_count, 0), data_left());
		read_position = (read_position + count) & index_mask;
		return count;
	}

	void clear() {
		read_position = 0;
		write_position = 0;
	}

	// Sets the ring size to 2^p_power, keeping the queued elements in order. A ring never
	// shrinks below what it holds.
	Error resize(int p_power) {
		ERR_FAIL_COND_V(p_power < 0 || p_power > 30, ERR_INVALID_PARAMETER);
		const int old_size = size();
		const int new_size = 1 << p_power;
		const int mask = new_size - 1;
		if (new_size == old_size) {
			return OK;
		}

		if (new_size < old_size) {
			const int queued = data_left();
			ERR_FAIL_COND_V(queued > new_size - 1, ERR_INVALID_PARAMETER);
			// Masking the positions would cut off elements queued beyond the new end, so
			// the queue is moved to the front first.
			Vector<T> kept;
			if (queued > 0) {
				ERR_FAIL_COND_V(kept.resize(queued) != OK, ERR_OUT_OF_MEMORY);
				_copy_out(kept.ptrw(), read_position, queued);
			}
			data.resize(new_size);
			// A block that failed to shrink still counts the new size.
			ERR_FAIL_COND_V(data.size() != new_size, ERR_OUT_OF_MEMORY);
			T *w = data.ptrw();
			for (int i = 0; i < queued; i++) {
				w[i] = kept[i];
			}
			read_position = 0;
			write_position = queued;
			index_mask = mask;
			return OK;
		}

		Error err = data.resize(new_size);
		// Without the new slots the ring stays as it was.
		ERR_FAIL_COND_V(err != OK, err);
		if (read_position > write_position) {
			// The queue wraps: the elements at the start follow the ones that ran up to
			// the old end.
			T *w = data.ptrw();
			for (int i = 0; i < write_position; i++) {
				w[(old_size + i) & mask] = w[i];
			}
			write_position = (old_size + write_position) & mask;
		} else {
			read_position &= mask;
			write_position &= mask;
		}
		index_mask = mask;
		return OK;
	}

	explicit RingQueue(int p_power = 0) { resize(p_power); }
};

#endif // ZARVO_RING_BUFFER_H
