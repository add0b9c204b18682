#include "core/rb_tree.h"

#include "core/error_macros.h"

RBNode rb_tree_sentinel = { RBTree::BLACK, &rb_tree_sentinel, &rb_tree_sentinel, &rb_tree_sentinel };

void RBTree::_set_color(const Data &p_data, RBNode *p_node, int p_color, const RBReportSite &p_site) {
	if (p_node == p_data._nil) {
		if (p_color == RED) {
			report_error(FUNCTION_STR, p_site.file, p_site.set_color_line,
					"Condition \"p_node == _data._nil && p_color == RED\" is true.");
		}
		// The sentinel is shared by every tree and always black: it is never written.
		return;
	}
	p_node->color = p_color;
}

void RBTree::rotate_left(RBNode *p_node, const RBNode *p_nil) {
	RBNode *r = p_node->right;
	p_node->right = r->left;
	if (r->left != p_nil) {
		r->left->parent = p_node;
	}
	r->parent = p_node->parent;
	if (p_node == p_node->parent->left) {
		p_node->parent->left = r;
	} else {
		p_node->parent->right = r;
	}
	r->left = p_node;
	p_node->parent = r;
}

void RBTree::rotate_right(RBNode *p_node, const RBNode *p_nil) {
	RBNode *l = p_node->left;
	p_node->left = l->right;
	if (l->right != p_nil) {
		l->right->parent = p_node;
	}
	l->parent = p_node->parent;
	if (p_node == p_node->parent->right) {
		p_node->parent->right = l;
	} else {
		p_node->parent->left = l;
	}
	l->right = p_node;
	p_node->parent = l;
}

void RBTree::init_root(Data &p_data, RBElement *p_root) {
	p_root->color = BLACK;
	p_root->right = p_data._nil;
	p_root->left = p_data._nil;
	p_root->parent = p_data._nil;
	p_root->_next = nullptr;
	p_root->_prev = nullptr;
	p_data._root = p_root;
}

void RBTree::insert(Data &p_data, RBElement *p_new, RBNode *p_parent, bool p_as_left, const RBReportSite &p_site) {
	p_new->color = RED;
	p_new->right = p_data._nil;
	p_new->left = p_data._nil;
	p_new->parent = p_parent;
	if (p_as_left) {
		p_parent->left = p_new;
	} else {
		p_parent->right = p_new;
	}

	// A new element is a leaf, so its neighbours in key order are its parent and the
	// parent's old neighbour on the same side.
	if (p_parent == p_data._root) {
		p_new->_next = nullptr;
		p_new->_prev = nullptr;
	} else {
		RBElement *parent = static_cast<RBElement *>(p_parent);
		if (p_as_left) {
			p_new->_next = parent;
			p_new->_prev = parent->_prev;
		} else {
			p_new->_prev = parent;
			p_new->_next = parent->_next;
		}
	}
	if (p_new->_next) {
		p_new->_next->_prev = p_new;
	}
	if (p_new->_prev) {
		p_new->_prev->_next = p_new;
	}

	p_data.size_cache++;
	insert_rebalance(p_data, p_new, p_site);
}

void RBTree::insert_rebalance(Data &p_data, RBNode *p_node, const RBReportSite &p_site) {
	RBNode *node = p_node;
	RBNode *nparent = node->parent;

	while (nparent->color == RED) {
		RBNode *ngrand_parent = nparent->parent;

		if (nparent == ngrand_parent->left) {
			if (ngrand_parent->right->color == RED) {
				_set_color(p_data, nparent, BLACK, p_site);
				_set_color(p_data, ngrand_parent->right, BLACK, p_site);
				_set_color(p_data, ngrand_parent, RED, p_site);
				node = ngrand_parent;
				nparent = node->parent;
			} else {
				if (node == nparent->right) {
					rotate_left(nparent, p_data._nil);
					node = nparent;
					nparent = node->parent;
				}
				_set_color(p_data, nparent, BLACK, p_site);
				_set_color(p_data, ngrand_parent, RED, p_site);
				rotate_right(ngrand_parent, p_data._nil);
			}
		} else {
			if (ngrand_parent->left->color == RED) {
				_set_color(p_data, nparent, BLACK, p_site);
				_set_color(p_data, ngrand_parent->left, BLACK, p_site);
				_set_color(p_data, ngrand_parent, RED, p_site);
				node = ngrand_parent;
				nparent = node->parent;
			} else {
				if (node == nparent->left) {
					rotate_right(nparent, p_data._nil);
					node = nparent;
					nparent = node->parent;
				}
				_set_color(p_data, nparent, BLACK, p_site);
				_set_color(p_data, ngrand_parent, RED, p_site);
				rotate_left(ngrand_parent, p_data._nil);
			}
		}
	}

	_set_color(p_data, p_data._root->left, BLACK, p_site);
}

void RBTree::_erase_fix_rb(Data &p_data, RBNode *p_sibling, const RBReportSite &p_site) {
	// The top is read once: a rotation at the top only happens in the steps that end the
	// loop, so it cannot go stale while the walk climbs.
	RBNode *root = p_data._root->left;
	RBNode *node = p_data._nil;
	RBNode *sibling = p_sibling;
	RBNode *parent = sibling->parent;

	while (node != root) {
		if (sibling->color == RED) {
			_set_color(p_data, sibling, BLACK, p_site);
			_set_color(p_data, parent, RED, p_site);
			if (sibling == parent->right) {
				sibling = sibling->left;
				rotate_left(parent, p_data._nil);
			} else {
				sibling = sibling->right;
				rotate_right(parent, p_data._nil);
			}
		}

		if (sibling->left->color == BLACK && sibling->right->color == BLACK) {
			_set_color(p_data, sibling, RED, p_site);
			if (parent->color == RED) {
				_set_color(p_data, parent, BLACK, p_site);
				break;
			}
			node = parent;
			parent = node->parent;
			sibling = (node == parent->left) ? parent->right : parent->left;
		} else {
			if (sibling == parent->right) {
				if (sibling->right->color == BLACK) {
					_set_color(p_data, sibling->left, BLACK, p_site);
					_set_color(p_data, sibling, RED, p_site);
					rotate_right(sibling, p_data._nil);
					sibling = sibling->parent;
				}
				_set_color(p_data, sibling, parent->color, p_site);
				_set_color(p_data, parent, BLACK, p_site);
				_set_color(p_data, sibling->right, BLACK, p_site);
				rotate_left(parent, p_data._nil);
				break;
			} else {
				if (sibling->left->color == BLACK) {
					_set_color(p_data, sibling->right, BLACK, p_site);
					_set_color(p_data, sibling, RED, p_site);
					rotate_left(sibling, p_data._nil);
					sibling = sibling->parent;
				}
				_set_color(p_data, sibling, parent->color, p_site);
				_set_color(p_data, parent, BLACK, p_site);
				_set_color(p_data, sibling->left, BLACK, p_site);
				rotate_right(parent, p_data._nil);
				break;
			}
		}
	}

	if (unlikely(p_data._nil->color != BLACK)) {
		report_error(FUNCTION_STR, p_site.file, p_site.erase_fix_line, "Condition \"_data._nil->color != BLACK\" is true.");
	}
}

bool RBTree::_erase(Data &p_data, RBElement *p_node, const RBReportSite &p_site) {
	RBNode *nil = p_data._nil;

	// The element spliced out of the tree: p_node itself when it lacks a child, else its
	// successor, which has no left child. The successor is then moved into p_node's place,
	// so no key or value is ever copied and every other element keeps its address.
	RBElement *rp = (p_node->left == nil || p_node->right == nil) ? p_node : p_node->_next;
	if (unlikely(rp == nil || rp == nullptr)) {
		// Only a broken tree gets here; checked before anything is unlinked, so the
		// tree is left as it was found.
		report_error(FUNCTION_STR, p_site.file, p_site.erase_nil_line, "Condition \"rp == _data._nil\" is true.");
		return false;
	}

	RBNode *child = (rp->left != nil) ? rp->left : rp->right;
	RBNode *sibling;
	if (rp == rp->parent->left) {
		rp->parent->left = child;
		sibling = rp->parent->right;
	} else {
		rp->parent->right = child;
		sibling = rp->parent->left;
	}

	if (child->color == RED) {
		child->parent = rp->parent;
		_set_color(p_data, child, BLACK, p_site);
	} else if (rp->color == BLACK && rp->parent != p_data._root) {
		// The child is the sentinel here; its parent link is never written, which is why
		// the fix-up starts from the sibling.
		_erase_fix_rb(p_data, sibling, p_site);
	}

	if (rp != p_node) {
		rp->left = p_node->left;
		rp->right = p_node->right;
		rp->parent = p_node->parent;
		_set_color(p_data, rp, p_node->color, p_site);
		if (p_node->left != nil) {
			p_node->left->parent = rp;
		}
		if (p_node->right != nil) {
			p_node->right->parent = rp;
		}
		if (p_node == p_node->parent->left) {
			p_node->parent->left = rp;
		} else {
			p_node->parent->right = rp;
		}
	}

	if (p_node->_next) {
		p_node->_next->_prev = p_node->_prev;
	}
	if (p_node->_prev) {
		p_node->_prev->_next = p_node->_next;
	}
	p_data.size_cache--;

	if (unlikely(p_data._nil->color == RED)) {
		report_error(FUNCTION_STR, p_site.file, p_site.erase_red_line, "Condition \"_data._nil->color == RED\" is true.");
	}
	return true;
}

RBElement *RBTree::first(const Data &p_data) {
	if (!p_data._root) {
		return nullptr;
	}
	RBNode *e = p_data._root->left;
	if (e == p_data._nil) {
		return nullptr;
	}
	while (e->left != p_data._nil) {
		e = e->left;
	}
	return static_cast<RBElement *>(e);
}

RBElement *RBTree::last(const Data &p_data) {
	if (!p_data._root) {
		return nullptr;
	}
	RBNode *e = p_data._root->left;
	if (e == p_data._nil) {
		return nullptr;
	}
	while (e->right != p_data._nil) {
		e = e->right;
	}
	return static_cast<RBElement *>(e);
}

// Black elements from p_node down to the sentinel (counting p_node), or -1 when a rule
// is broken anywhere below.
int RBTree::black_height(const Data &p_data, const RBNode *p_node, const RBNode *p_parent) {
	if (p_node == p_data._nil) {
		return 0;
	}
	if (p_node->parent != p_parent) {
		return -1;
	}
	if (p_node->color != RED && p_node->color != BLACK) {
		return -1;
	}
	if (p_node->color == RED && (p_node->left->color == RED || p_node->right->color == RED)) {
		return -1;
	}
	int left = black_height(p_data, p_node->left, p_node);
	int right = black_height(p_data, p_node->right, p_node);
	if (left < 0 || right < 0 || left != right) {
		return -1;
	}
	return left + (p_node->color == BLACK ? 1 : 0);
}

bool RBTree::validate(const Data &p_data) {
	const RBNode *nil = p_data._nil;
	if (nil != &rb_tree_sentinel || nil->color != BLACK || nil->left != nil || nil->right != nil ||
			nil->parent != nil) {
		return false;
	}
	if (!p_data._root) {
		return p_data.size_cache == 0;
	}
	const RBElement *root = p_data._root;
	if (root->color != BLACK || root->right != nil || root->parent != nil || root->_next || root->_prev) {
		return false;
	}
	if (p_data.size_cache <= 0 || root->left == nil) {
		// An empty container has no dummy root.
		return false;
	}
	if (root->left->color != BLACK || black_height(p_data, root->left, root) < 0) {
		return false;
	}

	// The thread must list exactly the in-order sequence, both ways.
	int count = 0;
	const RBElement *prev = nullptr;
	for (const RBElement *e = first(p_data); e; e = e->_next) {
		if (e->_prev != prev) {
			return false;
		}
		// In-order successor by the tree links.
		const RBNode *succ;
		if (e->right != nil) {
			succ = e->right;
			while (succ->left != nil) {
				succ = succ->left;
			}
		} else {
			const RBNode *n = e;
			succ = e->parent;
			while (succ != root && n == succ->right) {
				n = succ;
				succ = succ->parent;
			}
			if (succ == root) {
				succ = nullptr;
			}
		}
		if (succ != e->_next) {
			return false;
		}
		prev = e;
		if (++count > p_data.size_cache) {
			return false;
		}
	}
	return count == p_data.size_cache && prev == last(p_data);
}
