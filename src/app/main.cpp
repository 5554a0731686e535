/*
 * Entry point: hands the whole process to cindrel::run, which does not return.
 */
#include "app/run.hpp"

int main() { cindrel::run(); }
