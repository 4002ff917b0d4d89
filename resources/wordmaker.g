{
<start>
<verb><adjective><noun>;
<adjective><adjective><noun>;
<adjective><adjective><noun>;
<verb><adverb>;
}

{
<adjective>
blue;
quiet;
bright;
mellow;
}

{
<noun>
band;
groove;
echo;
riff;
}

{
<verb>
jam;
swing;
play;
}

{
<adverb>
softly;
loud;
}
