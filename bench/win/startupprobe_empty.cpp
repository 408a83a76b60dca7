// What Wine's own process start costs: a program that ends at once, started as the probes are.
int main()
{
    return 0;
}
