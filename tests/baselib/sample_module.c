/* Exports one unmangled C function whose fixed result a loading test checks. */
int kw_sample_answer(void)
{
    return 42;
}
