// Starts and ends at once: the yardstick of a process start.
int main() {
    return 0;
}
