// The sections of split_three_blocks (begin/) are a fixed list of blocks,
// written out one by one. A task is a block of work made while the program
// runs, as many as the data call for: here one per node of a small binary
// tree, each summing its node's subtree. One thread starts at the root inside
// single; every thread of the team takes tasks as they are made; taskwait
// holds a node until the tasks of both its children are done.
//
// Prints one line per node, " node <value>: subtree sum <s>, thread <t>.",
// then " sum of the tree=120.". Which thread ran each node, and the
// order of the node lines, vary from run to run (a node's line always comes
// after its children's); the sums and the last line are fixed.
#include <cstdio>

#include <omp.h>

struct node {
    int value;
    node* left;
    node* right;
};

int subtree_sum(const node* at)
{
    if (at == nullptr) {
        return 0;
    }
    int left = 0;
    int right = 0;
#pragma omp task shared(left)
    left = subtree_sum(at->left);
#pragma omp task shared(right)
    right = subtree_sum(at->right);
    // left and right are read only after both tasks have finished.
#pragma omp taskwait
    const int sum = at->value + left + right;
    std::printf(" node %2d: subtree sum %3d, thread %d.\n", at->value, sum, omp_get_thread_num());
    return sum;
}

int main()
{
    // Fifteen nodes, four levels: node n has the children 2n + 1 and 2n + 2
    // and holds the value n + 1, so the whole tree sums to 120.
    node tree[15];
    for (int n = 0; n < 15; n++) {
        tree[n] = {n + 1, 2 * n + 1 < 15 ? &tree[2 * n + 1] : nullptr, 2 * n + 2 < 15 ? &tree[2 * n + 2] : nullptr};
    }

    int total = 0;
#pragma omp parallel
    {
#pragma omp single
        total = subtree_sum(&tree[0]);
    }
    std::printf(" sum of the tree=%d.\n", total);
    return 0;
}
