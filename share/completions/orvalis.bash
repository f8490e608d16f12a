# bash completion for orvalis. Its options are checked against "orvalis --help" by the tests.
_orvalis() {
    local cur prev
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD - 1]}
    case $prev in
        --render)
            COMPREPLY=($(compgen -f -X '!*.png' -- "$cur") $(compgen -d -- "$cur"))
            return ;;
        --channel)
            COMPREPLY=($(compgen -W '0= 1= 2= 3=' -- "$cur"))
            compopt -o nospace 2>/dev/null
            return ;;
        -I)
            COMPREPLY=($(compgen -d -- "$cur"))
            return ;;
        --time|--size|--set|--preset|--date|--frames|--fps|--first-frame)
            return ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '--watch --check --render --time --size --set --preset --date --frames
                                 --fps --first-frame --channel -I --help -h --version' -- "$cur"))
    else
        COMPREPLY=($(compgen -f -X '!*.@(fs|frag|glsl|json)' -- "$cur") $(compgen -d -- "$cur"))
    fi
}
shopt -s extglob 2>/dev/null
complete -o filenames -F _orvalis orvalis
