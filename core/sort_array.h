/*
 * Sorts or partially orders a plain array in place, using only a comparator and half-open index
 * ranges. A full sort partitions until the ranges are short, leaves those unsorted, and lets one
 * insertion pass over the whole range finish the job. Selection uses the same partitioning but
 * follows only the side that holds the wanted index. Both take a depth budget of twice the base-2
 * logarithm of the length and fall back on the heap routines when it runs out. The comparator is
 * the only state, so calls on different arrays are independent as far as it allows.
 */
#ifndef ZARVO_SORT_ARRAY_H
#define ZARVO_SORT_ARRAY_H

#include "core/error_macros.h"

// In-place introspective sort: median-of-three quicksort while a range holds more than
// 16 elements, heap sort when the depth budget is spent, then one insertion pass. Not
// stable. Every scan is bounded, so a comparator that is not a strict weak order (a NaN,
// a script comparator) yields an unspecified order but never reads or writes outside the
// array; the validating variant also reports it.
template <class T, class Comparator = ::Comparator<T>, bool Validate = false>
class IntroSorter {
	// Shared by introsort, which leaves ranges this short unsorted, and final_insertion_sort,
	// which relies on the smallest element lying within the first such stretch.
	static constexpr int INTROSORT_THRESHOLD = 16;

	static void report_bad_comparison(const char *p_function, int p_line) {
		report_error(p_function, "core/sort_array", p_line, "bad comparison function; sorting will be broken");
	}

public:
	// Called from const methods, so its call operator must be const.
	Comparator compare;

	inline const T &median_of_3(const T &p_a, const T &p_b, const T &p_c) const {
		if (compare(p_a, p_b)) {
			if (compare(p_b, p_c)) {
				return p_b;
			} else if (compare(p_a, p_c)) {
				return p_c;
			} else {
				return p_a;
			}
		} else if (compare(p_a, p_c)) {
			return p_a;
		} else if (compare(p_b, p_c)) {
			return p_c;
		} else {
			return p_b;
		}
	}

	// Rounds the base-2 logarithm down by counting shifts: 1000 gives 9. The argument must be at
	// least 1, because 0 never shifts to 1 and the loop would not end.
	inline int bitlog(int p_n) const {
		int k;
		for (k = 0; p_n != 1; p_n >>= 1) {
			++k;
		}
		return k;
	}

	inline void push_heap(int p_first, int p_hole_idx, int p_top_index, T p_value, T *p_array) const {
		int parent = (p_hole_idx - 1) / 2;
		while (p_hole_idx > p_top_index && compare(p_array[p_first + parent], p_value)) {
			p_array[p_first + p_hole_idx] = p_array[p_first + parent];
			p_hole_idx = parent;
			parent = (p_hole_idx - 1) / 2;
		}
		p_array[p_first + p_hole_idx] = p_value;
	}

	// Sinks the hole to the bottom along the larger children, then lets push_heap lift the value
	// back up, no higher than where the hole began. The value is a copy because its old slot may
	// be overwritten on the way.
	inline void adjust_heap(int p_first, int p_hole_idx, int p_len, T p_value, T *p_array) const {
		int top_index = p_hole_idx;
		int second_child = 2 * p_hole_idx + 2;
		while (second_child < p_len) {
			if (compare(p_array[p_first + second_child], p_array[p_first + (second_child - 1)])) {
				second_child--;
			}
			p_array[p_first + p_hole_idx] = p_array[p_first + second_child];
			p_hole_idx = second_child;
			second_child = 2 * (second_child + 1);
		}
		// The last parent has only a left child here: with length 6 and the hole at 2,
		// second_child is 6 and the child to move up is 5.
		if (second_child == p_len) {
			p_array[p_first + p_hole_idx] = p_array[p_first + (second_child - 1)];
			p_hole_idx = second_child - 1;
		}
		push_heap(p_first, p_hole_idx, top_index, p_value, p_array);
	}

	// Moves the heap's largest element to p_result and sifts p_value in from the root. p_value
	// usually comes from p_result itself, so it must be a copy taken before that slot is
	// overwritten.
	inline void pop_heap(int p_first, int p_last, int p_result, T p_value, T *p_array) const {
		p_array[p_result] = p_array[p_first];
		adjust_heap(p_first, 0, p_last - p_first, p_value, p_array);
	}

	inline void make_heap(int p_first, int p_last, T *p_array) const {
		if (p_last - p_first < 2) {
			return;
		}
		int len = p_last - p_first;
		// The last node with a child: for 10 elements this is 4, whose left child is 9. Going down
		// from there means both subtrees are already heaps.
		int parent = (len - 2) / 2;
		while (true) {
			adjust_heap(p_first, parent, len, p_array[p_first + parent], p_array);
			if (parent == 0) {
				return;
			}
			parent--;
		}
	}

	inline void sort_heap(int p_first, int p_last, T *p_array) const {
		while (p_last - p_first > 1) {
			p_last--;
			pop_heap(p_first, p_last, p_last, p_array[p_last], p_array);
		}
	}

	inline void heap_sort(int p_first, int p_last, T *p_array) const {
		make_heap(p_first, p_last, p_array);
		sort_heap(p_first, p_last, p_array);
	}

	// Returns a cut with nothing greater than the pivot before it and nothing smaller from it on.
	// The pivot is passed by value, since the swaps may move the element it was chosen from.
	inline int partitioner(int p_first, int p_last, T p_pivot, T *p_array) const {
		const int unmodified_first = p_first;
		const int unmodified_last = p_last;

		while (true) {
			while (compare(p_array[p_first], p_pivot)) {
				if (p_first == unmodified_last - 1) {
					if (Validate) {
						report_bad_comparison("partitioner", 179);
					}
					break;
				}
				p_first++;
			}
			// p_last is one past the unexamined part, or sits on the element just swapped, so it
			// steps down before the scan.
			p_last--;
			while (compare(p_pivot, p_array[p_last])) {
				if (p_last == unmodified_first) {
					if (Validate) {
						report_bad_comparison("partitioner", 186);
					}
					break;
				}
				p_last--;
			}

			if (!(p_first < p_last)) {
				return p_first;
			}

			SWAP(p_array[p_first], p_array[p_last]);
			p_first++;
		}
	}

	inline void introsort(int p_first, int p_last, T *p_array, int p_max_depth) const {
		while (p_last - p_first > INTROSORT_THRESHOLD) {
			if (p_max_depth == 0) {
				heap_sort(p_first, p_last, p_array);
				return;
			}
			p_max_depth--;

			int cut = partitioner(p_first, p_last,
					median_of_3(p_array[p_first], p_array[p_first + (p_last - p_first) / 2], p_array[p_last - 1]),
					p_array);

			// Recursion takes the right part and the loop continues with the left, both with the
			// reduced budget, which also bounds the recursion depth.
			introsort(cut, p_last, p_array, p_max_depth);
			p_last = cut;
		}
	}

	// Does not check for the start of the range: an element not greater than the value must
	// already lie before p_last.
	inline void unguarded_linear_insert(int p_last, T p_value, T *p_array) const {
		int next = p_last - 1;
		while (compare(p_value, p_array[next])) {
			if (next == 0) {
				// The smallest element should already sit in front: the comparator lied.
				if (Validate) {
					report_bad_comparison("unguarded_linear_insert", 256);
				}
				break;
			}
			p_array[p_last] = p_array[next];
			p_last = next;
			next--;
		}
		p_array[p_last] = p_value;
	}

	inline void linear_insert(int p_first, int p_last, T *p_array) const {
		T val = p_array[p_last];
		// A new smallest element is shifted to the front here; otherwise the first element stops
		// the unguarded scan.
		if (compare(val, p_array[p_first])) {
			for (int i = p_last; i > p_first; i--) {
				p_array[i] = p_array[i - 1];
			}
			p_array[p_first] = val;
		} else {
			unguarded_linear_insert(p_last, val, p_array);
		}
	}

	inline void insertion_sort(int p_first, int p_last, T *p_array) const {
		if (p_first == p_last) {
			return;
		}
		for (int i = p_first + 1; i != p_last; i++) {
			linear_insert(p_first, i, p_array);
		}
	}

	inline void unguarded_insertion_sort(int p_first, int p_last, T *p_array) const {
		for (int i = p_first; i != p_last; i++) {
			unguarded_linear_insert(i, p_array[i], p_array);
		}
	}

	inline void final_insertion_sort(int p_first, int p_last, T *p_array) const {
		if (p_last - p_first > INTROSORT_THRESHOLD) {
			// For 40 elements, the first 16 are sorted with the guard, which puts the overall
			// smallest in front, and the other 24 need none.
			insertion_sort(p_first, p_first + INTROSORT_THRESHOLD, p_array);
			unguarded_insertion_sort(p_first + INTROSORT_THRESHOLD, p_last, p_array);
		} else {
			insertion_sort(p_first, p_last, p_array);
		}
	}

	inline void sort_range(int p_first, int p_last, T *p_array) const {
		// An empty range must not reach bitlog.
		if (p_first != p_last) {
			introsort(p_first, p_last, p_array, bitlog(p_last - p_first) * 2);
			final_insertion_sort(p_first, p_last, p_array);
		}
	}

	inline void sort(T *p_array, int p_len) const {
		sort_range(0, p_len, p_array);
	}

	// Keeps the smallest p_middle - p_first elements in a heap at the front.
	inline void partial_select(int p_first, int p_middle, int p_last, T *p_array) const {
		make_heap(p_first, p_middle, p_array);
		for (int i = p_middle; i < p_last; i++) {
			// The root is the largest element kept, so a smaller one replaces it and the old root
			// takes its place at i.
			if (compare(p_array[i], p_array[p_first])) {
				pop_heap(p_first, p_middle, i, p_array[i], p_array);
			}
		}
	}

	inline void introselect(int p_first, int p_nth, int p_last, T *p_array, int p_max_depth) const {
		while (p_last - p_first > 3) {
			if (p_max_depth == 0) {
				// With p_nth included in the heap, its root is exactly the element that belongs at
				// p_nth, and the swap puts it there.
				partial_select(p_first, p_nth + 1, p_last, p_array);
				SWAP(p_array[p_first], p_array[p_nth]);
				return;
			}
			p_max_depth--;
			int cut = partitioner(p_first, p_last,
					median_of_3(p_array[p_first], p_array[p_first + (p_last - p_first) / 2], p_array[p_last - 1]),
					p_array);
			if (cut <= p_nth) {
				p_first = cut;
			} else {
				p_last = cut;
			}
		}
		insertion_sort(p_first, p_last, p_array);
	}

	// Puts at p_nth the element a full sort would put there, with none greater before
	// it and none smaller after it.
	inline void nth_element(int p_first, int p_last, int p_nth, T *p_array) const {
		if (p_first == p_last || p_nth == p_last) {
			return;
		}
		introselect(p_first, p_nth, p_last, p_array, bitlog(p_last - p_first) * 2);
	}
};

#endif // ZARVO_SORT_ARRAY_H
