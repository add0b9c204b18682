#ifndef ZARVO_PAIR_H
#define ZARVO_PAIR_H

// Two values carried together, such as a name and its value in a list.
template <class F, class S>
struct Pair {
	F first;
	S second;

	Pair() :
			first(),
			second() {}
	Pair(const F &p_first, const S &p_second) :
			first(p_first),
			second(p_second) {}
};

#endif // ZARVO_PAIR_H
