# bash completion for orvalis. Its options are checked against "orvalis --help" by the tests.
#
# Values come after a space or an "=" (--render=out.png, --channel 0=rock.jpg). bash breaks
# words at "=" (COMP_WORDBREAKS), so the line is read with bash-completion's
# _init_completion -n =, which puts such words together again; the replies are then cut to
# what readline replaces: the text after the last "=" when "=" breaks words, the whole word
# when it does not.

# The shader file the line names: the first word that is neither an option nor an option's
# value, or the word after "--"; shader.fs when there is none.
_orvalis_shader() {
    local i
    for ((i = 1; i < ${#words[@]}; i++)); do
        ((i == cword)) && continue
        case ${words[i]} in
            --) ((i + 1 != cword)) && [[ -n ${words[i + 1]} ]] && { printf '%s\n' "${words[i + 1]}"; return; } ;;
            --render)  # its OUT may be left out (the sound alone): an option follows then
                [[ ${words[i + 1]} == -?* ]] || ((i++)) ;;
            --time|--size|--set|--preset|--date|--frames|--fps|--first-frame|--channel|-I|--audio|--duration|--samples|--tile-size|--scale|--tiles|--held-samples)
                ((i++)) ;;
            -*) ;;
            *) printf '%s\n' "${words[i]}"; return ;;
        esac
    done
    printf '%s\n' shader.fs
}

# The presets FILE offers, one a line: the "[NAME]" lines of FILE.values, then the
# "#preset NAME" blocks of FILE itself.
_orvalis_presets() {
    [[ -f $1.values ]] && sed -n 's/^[[:space:]]*\[\(.*[^[:space:]]\)[[:space:]]*\][[:space:]]*$/\1/p' -- "$1.values" |
        sed 's/^[[:space:]]*//'
    [[ -f $1 ]] && sed -n 's/^[[:space:]]*#[[:space:]]*preset[[:space:]]\{1,\}\(.*[^[:space:]]\)[[:space:]]*$/\1/p' -- "$1"
}

# Adds to replies the files that match the extended pattern and begin with the text, and the
# folders that do (one a line, so names with spaces stay whole).
_orvalis_files() {
    local line
    while IFS= read -r line; do replies+=("$line"); done < <(compgen -f -X "!$1" -- "$2"; compgen -d -- "$2")
}

_orvalis() {
    local cur prev words cword
    if declare -F _init_completion >/dev/null; then
        _init_completion -n = || return
    else  # without bash-completion: the words as bash broke them
        words=("${COMP_WORDS[@]}")
        cword=$COMP_CWORD
        cur=${COMP_WORDS[COMP_CWORD]}
        prev=${COMP_WORDS[COMP_CWORD - 1]}
    fi
    # A cursor between two spaces is on an empty word, which bash leaves out of the list.
    [[ -z $cur && -n ${words[cword]} ]] && words=("${words[@]:0:cword}" "" "${words[@]:cword}")

    # The option the value is for, the value typed so far, and what comes before it in the
    # word (--render=, --channel=0=, 0=).
    local option=$prev value=$cur prefix=""
    if [[ $cur == --*=* ]]; then
        option=${cur%%=*}
        prefix="$option="
        value=${cur#*=}
    elif [[ $cur == -* ]]; then
        option=""
    fi
    local -a replies=()
    local name
    case $option in
        --render)
            _orvalis_files '*.png' "$value"
            [[ - == "$value"* ]] && replies+=(-) ;;
        --channel)
            if [[ $value == [0-9]=* ]]; then
                prefix+="${value%%=*}="
                value=${value#*=}
                _orvalis_files '*.@(png|jpg|jpeg|hdr|bin|dds|mp4|mkv|webm|mov|avi|ogv|wav|flac|ogg|oga|opus|mp3)' "$value"
                [[ keyboard == "$value"* ]] && replies+=(keyboard)
                [[ webcam == "$value"* ]] && replies+=(webcam)
                [[ mic == "$value"* ]] && replies+=(mic)
            else
                replies=($(compgen -W '0= 1= 2= 3=' -- "$value"))
                compopt -o nospace 2>/dev/null
            fi ;;
        --preset)
            while IFS= read -r name; do
                [[ -n $name && $name == "$value"* ]] && replies+=("$name")
            done < <(_orvalis_presets "$(_orvalis_shader)")
            ;;
        -I)
            while IFS= read -r name; do replies+=("$name"); done < <(compgen -d -- "$value") ;;
        --audio)
            _orvalis_files '*.wav' "$value" ;;
        --scale)
            replies=($(compgen -W '1/4 1/2 1 2' -- "$value")) ;;
        --tiles)
            replies=($(compgen -W 'heavy always never' -- "$value")) ;;
        --time|--size|--set|--date|--frames|--fps|--first-frame|--duration|--samples|--tile-size|--held-samples)
            return ;;
        *)
            if [[ $cur == -* ]]; then
                replies=($(compgen -W '--watch --check --render --time --size --samples --tile-size --set --preset --date
                    --frames --fps --first-frame --audio --duration --channel -I --scale --tiles --held-samples
                    --help -h --version' -- "$cur"))
            else
                _orvalis_files '*.@(fs|frag|glsl|json)' "$cur"
            fi ;;
    esac

    # Whole words, cut to what readline replaces.
    local strip=""
    [[ $COMP_WORDBREAKS == *=* && $cur == *=* ]] && strip=${cur%"${cur##*=}"}
    local full
    COMPREPLY=()
    for full in "${replies[@]}"; do
        full=$prefix$full
        COMPREPLY+=("${full#"$strip"}")
    done
}
shopt -s extglob 2>/dev/null
complete -o filenames -F _orvalis orvalis
